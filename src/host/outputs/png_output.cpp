// Palette PNGs of the screen through libpng.
#include "host/outputs/png_output.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// libpng reports errors by a long jump; the message is kept for the report.
struct PngTrouble {
  std::string message;
};

void on_png_error(png_structp p, png_const_charp message) {
  static_cast<PngTrouble*>(png_get_error_ptr(p))->message = message;
  png_longjmp(p, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Writes the rows of PIC through PNG; false when libpng gave up (TROUBLE says why). A picture
// of one half of the palette (the colours, or the greys) is written with 4 bits a pixel, packed
// in PACKED (half a row). Nothing here may need destroying: libpng's errors jump out of it.
bool encode(png_structp p, png_infop info, FILE* f, const Picture& pic, const PictureSize& size,
            uint8_t* packed, uint8_t* scaled) {
  if (setjmp(png_jmpbuf(p))) return false;
  png_init_io(p, f);
  const auto range = std::minmax_element(pic.pixels.begin(), pic.pixels.end());
  const int base = *range.first >= 16 ? 16 : 0;
  const bool nibbles = *range.second < base + 16;
  const int colour_count = nibbles ? 16 : picture_colours;
  png_set_IHDR(p, info, size.width(), size.height(), nibbles ? 4 : 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[picture_colours];
  for (int i = 0; i < colour_count; ++i) {
    const auto& c = picture_palette()[size_t(nibbles ? base + i : i)];
    colours[i] = png_color{c[0], c[1], c[2]};
  }
  png_set_PLTE(p, info, colours, colour_count);
  // Pictures of text compress well unfiltered; zlib's level 3 keeps them small in a fraction of
  // the time of its default level.
  png_set_filter(p, 0, PNG_FILTER_NONE);
  png_set_compression_level(p, 3);
  png_write_info(p, info);
  const int width = size.width();
  for (int y = 0; y < size.height(); ++y) {
    const uint8_t* row = pic.row(size.source_row(y));
    if (!size.plain()) {
      for (int x = 0; x < width; ++x) scaled[x] = row[x / size.scale];
      row = scaled;
    }
    if (!nibbles) {
      png_write_row(p, row);
      continue;
    }
    for (int x = 0; x < width; x += 2)
      packed[x / 2] = uint8_t((row[x] - base) << 4 | (row[x + 1] - base));
    png_write_row(p, packed);
  }
  png_write_end(p, info);
  return true;
}
}  // namespace

bool write_png(const OutputFolder& folder, const std::string& name, const Picture& pic,
               std::string& reason, const PictureSize& size) {
  WholeFile whole;
  if (!whole.begin(folder, name, reason)) return false;
  FILE* f = fdopen(whole.fd(), "wb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  PngTrouble trouble;
  png_structp p =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, on_png_error, on_png_warning);
  png_infop info = p ? png_create_info_struct(p) : nullptr;
  std::vector<uint8_t> packed(size_t(size.width()) / 2), scaled(size_t(size.width()));
  errno = 0;
  bool ok = info && encode(p, info, f, pic, size, packed.data(), scaled.data());
  // libpng says only "Write Error": the system's reason is the one to tell.
  if (!ok && errno != 0) trouble.message = std::strerror(errno);
  if (p) png_destroy_write_struct(&p, info ? &info : nullptr);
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
  whole.descriptor_closed();
  if (!ok) {
    reason = trouble.message.empty() ? "the PNG library failed" : trouble.message;
    return false;  // the temporary file goes with WHOLE
  }
  return whole.commit(reason);
}

bool PngOutput::open(std::string& error) {
  std::string reason;
  if (!folder_.open(dir_, true, reason)) {
    error = cannot_write(dir_, reason);
    return false;
  }
  if (faccessat(folder_.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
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
  std::string reason;
  if (!write_png(folder_, name, painter_.picture(), reason, size_))
    report(folder_.path_of(name), reason);
}

void PngOutput::pause_begins(int number, uint64_t, const VideoView& view) {
  char name[32];
  std::snprintf(name, sizeof name, "%04d.png", number);
  picture(name, view);
}

void PngOutput::finished(int, uint64_t, const VideoView& view) { picture("exit.png", view); }
