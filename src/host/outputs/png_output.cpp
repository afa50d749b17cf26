// Palette PNGs of the screen through libpng.
#include "host/outputs/png_output.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {
// libpng reports errors by a long jump; the message is kept for the report.
struct PngTrouble {
  std::string message;
};

void on_png_error(png_structp png, png_const_charp message) {
  static_cast<PngTrouble*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Writes the rows of PIC through PNG; false when libpng gave up (TROUBLE says why). A picture
// of one half of the palette (the colours, or the greys) is written with 4 bits a pixel, packed
// in PACKED (half a row). Nothing here may need destroying: libpng's errors jump out of it.
bool encode(png_structp png, png_infop info, FILE* f, const Picture& pic, uint8_t* packed) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, f);
  const auto range = std::minmax_element(pic.pixels.begin(), pic.pixels.end());
  const int base = *range.first >= 16 ? 16 : 0;
  const bool nibbles = *range.second < base + 16;
  const int colour_count = nibbles ? 16 : picture_colours;
  png_set_IHDR(png, info, picture_width, picture_height, nibbles ? 4 : 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[picture_colours];
  for (int i = 0; i < colour_count; ++i) {
    const auto& c = picture_palette()[size_t(nibbles ? base + i : i)];
    colours[i] = png_color{c[0], c[1], c[2]};
  }
  png_set_PLTE(png, info, colours, colour_count);
  // Pictures of text compress well unfiltered; zlib's level 3 keeps them small in a fraction of
  // the time of its default level.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < picture_height; ++y) {
    const uint8_t* row = pic.row(y);
    if (!nibbles) {
      png_write_row(png, row);
      continue;
    }
    for (int x = 0; x < picture_width; x += 2)
      packed[x / 2] = uint8_t((row[x] - base) << 4 | (row[x + 1] - base));
    png_write_row(png, packed);
  }
  png_write_end(png, info);
  return true;
}
}  // namespace

bool write_png(const std::string& path, const Picture& pic, std::string& reason) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  PngTrouble trouble;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> packed(picture_width / 2);
  bool ok = info && encode(png, info, f, pic, packed.data());
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  errno = 0;
  if (std::fflush(f) != 0 || std::ferror(f)) {
    if (ok || trouble.message.empty())
      trouble.message = errno ? std::strerror(errno) : "write error";
    ok = false;
  }
  if (std::fclose(f) != 0 && ok) {
    trouble.message = std::strerror(errno);
    ok = false;
  }
  if (!ok) reason = trouble.message.empty() ? "the PNG library failed" : trouble.message;
  return ok;
}

bool PngOutput::open(std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  if (!fs::is_directory(dir_)) {
    error = cannot_write(dir_, ec ? ec.message() : "it is not a directory");
    return false;
  }
  if (access(dir_.c_str(), W_OK | X_OK) != 0) {
    error = cannot_write(dir_, std::strerror(errno));
    return false;
  }
  return true;
}

void PngOutput::picture(const std::string& name, const VideoView& view) {
  std::array<uint8_t, page_bytes> page;
  view_page(view, page);
  const CursorSpot cursor = draw_cursor_ ? view_cursor(view) : CursorSpot{};
  painter_.paint(ScreenState{page.data(), view.mode, cursor, true});
  const std::string path = dir_ + "/" + name;
  std::string reason;
  if (!write_png(path, painter_.picture(), reason)) report(path, reason);
}

void PngOutput::pause_begins(int number, uint64_t, const VideoView& view) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d.png", number);
  picture(name, view);
}

void PngOutput::finished(int, uint64_t, const VideoView& view) { picture("exit.png", view); }
