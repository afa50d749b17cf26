// Palette PNGs of the screen through libpng.
//
// libpng is loaded (dlopen) when the first picture is to be written, not linked into the
// program: its colour arithmetic needs the maths library, and loading and relocating that at
// start-up would cost every show, with or without pictures, some 400 KB of memory and part of a
// millisecond. The functions are looked up once, each with the type png.h declares for it.
#include "host/outputs/png_output.h"

#include <dlfcn.h>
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
#define WINSHOW_PNG_NAME(sonum, dllnum) "libpng" #dllnum ".so." #sonum
#define WINSHOW_PNG_SONAME(sonum, dllnum) WINSHOW_PNG_NAME(sonum, dllnum)
// The library png.h belongs to: libpng16.so.16 for libpng 1.6.
constexpr const char* png_soname = WINSHOW_PNG_SONAME(PNG_LIBPNG_VER_SONUM, PNG_LIBPNG_VER_DLLNUM);

// Every function of libpng the pictures call, by its name without "png_".
#define WINSHOW_PNG_FUNCTIONS(F)                                                          \
  F(create_write_struct) F(create_info_struct) F(destroy_write_struct) F(get_error_ptr) \
  F(longjmp) F(set_longjmp_fn) F(init_io) F(set_IHDR) F(set_PLTE) F(set_filter)         \
  F(set_compression_level) F(write_info) F(write_row) F(write_end)

struct PngLibrary {
#define WINSHOW_PNG_POINTER(name) decltype(&png_##name) name;
  WINSHOW_PNG_FUNCTIONS(WINSHOW_PNG_POINTER)
#undef WINSHOW_PNG_POINTER
};
PngLibrary png;  // filled by open_png

// Loads libpng and fills PNG; the reason (as dlerror gives it) when that cannot be done.
std::string open_png() {
  void* handle = dlopen(png_soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    return why ? why : std::string("cannot load ") + png_soname;
  }
#define WINSHOW_PNG_LOOKUP(name)                                                   \
  png.name = reinterpret_cast<decltype(&png_##name)>(dlsym(handle, "png_" #name)); \
  if (!png.name) return std::string(png_soname) + " has no png_" #name;
  WINSHOW_PNG_FUNCTIONS(WINSHOW_PNG_LOOKUP)
#undef WINSHOW_PNG_LOOKUP
  return "";
}

// Loads libpng at the first call; false with REASON when it could not be loaded.
bool load_png(std::string& reason) {
  static const std::string failure = open_png();
  if (failure.empty()) return true;
  reason = failure;
  return false;
}

// libpng reports errors by a long jump; the message is kept for the report.
struct PngTrouble {
  std::string message;
};

void on_png_error(png_structp p, png_const_charp message) {
  static_cast<PngTrouble*>(png.get_error_ptr(p))->message = message;
  png.longjmp(p, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Writes the rows of PIC through PNG; false when libpng gave up (TROUBLE says why). A picture
// of one half of the palette (the colours, or the greys) is written with 4 bits a pixel, packed
// in PACKED (half a row). Nothing here may need destroying: libpng's errors jump out of it.
bool encode(png_structp p, png_infop info, FILE* f, const Picture& pic, const PictureSize& size,
            uint8_t* packed, uint8_t* scaled) {
  // png_jmpbuf(p), through the loaded library.
  if (setjmp(*png.set_longjmp_fn(p, longjmp, sizeof(jmp_buf)))) return false;
  png.init_io(p, f);
  const auto range = std::minmax_element(pic.pixels.begin(), pic.pixels.end());
  const int base = *range.first >= 16 ? 16 : 0;
  const bool nibbles = *range.second < base + 16;
  const int colour_count = nibbles ? 16 : picture_colours;
  png.set_IHDR(p, info, size.width(), size.height(), nibbles ? 4 : 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color colours[picture_colours];
  for (int i = 0; i < colour_count; ++i) {
    const auto& c = picture_palette()[size_t(nibbles ? base + i : i)];
    colours[i] = png_color{c[0], c[1], c[2]};
  }
  png.set_PLTE(p, info, colours, colour_count);
  // Pictures of text compress well unfiltered; zlib's level 3 keeps them small in a fraction of
  // the time of its default level.
  png.set_filter(p, 0, PNG_FILTER_NONE);
  png.set_compression_level(p, 3);
  png.write_info(p, info);
  const int width = size.width();
  for (int y = 0; y < size.height(); ++y) {
    const uint8_t* row = pic.row(size.source_row(y));
    if (!size.plain()) {
      for (int x = 0; x < width; ++x) scaled[x] = row[x / size.scale];
      row = scaled;
    }
    if (!nibbles) {
      png.write_row(p, row);
      continue;
    }
    for (int x = 0; x < width; x += 2)
      packed[x / 2] = uint8_t((row[x] - base) << 4 | (row[x + 1] - base));
    png.write_row(p, packed);
  }
  png.write_end(p, info);
  return true;
}
}  // namespace

bool write_png(const OutputFolder& folder, const std::string& name, const Picture& pic,
               std::string& reason, const PictureSize& size) {
  if (!load_png(reason)) return false;
  WholeFile whole;
  if (!whole.begin(folder, name, reason)) return false;
  FILE* f = fdopen(whole.fd(), "wb");
  if (!f) {
    reason = std::strerror(errno);
    return false;
  }
  PngTrouble trouble;
  png_structp p =
      png.create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, on_png_error, on_png_warning);
  png_infop info = p ? png.create_info_struct(p) : nullptr;
  std::vector<uint8_t> packed(size_t(size.width()) / 2), scaled(size_t(size.width()));
  errno = 0;
  bool ok = info && encode(p, info, f, pic, size, packed.data(), scaled.data());
  // libpng says only "Write Error": the system's reason is the one to tell.
  if (!ok && errno != 0) trouble.message = std::strerror(errno);
  if (p) png.destroy_write_struct(&p, info ? &info : nullptr);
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
  if (!load_png(reason)) {
    error = cannot_write(dir_, reason);
    return false;
  }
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
