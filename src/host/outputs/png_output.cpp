// Palette PNGs of the screen through libpng.
#include "host/outputs/png_output.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <bit>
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

constexpr uint64_t every_byte = 0x0101010101010101ull;

// Whether a picture keeps to one half of the palette (the colours 0..15 or the greys 16..31),
// and which: the first index of its half in BASE, or NIBBLES false when it uses both.
struct PaletteHalf {
  int base = 0;
  bool nibbles = true;
};

// The half of the palette PIC keeps to. Every index is below picture_colours (32), so bit 4
// tells the halves apart: the pixels are all in one half when that bit is set in all of them or
// in none. They are read eight at a time.
PaletteHalf palette_half(const Picture& pic) {
  uint64_t any = 0, all = ~uint64_t(0);
  const size_t n = pic.pixels.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t eight;
    std::memcpy(&eight, pic.pixels.data() + i, 8);
    any |= eight;
    all &= eight;
  }
  for (; i < n; ++i) {
    any |= pic.pixels[i] * every_byte;
    all &= pic.pixels[i] * every_byte;
  }
  uint8_t any_bits = 0, all_bits = 0xFF;
  for (int k = 0; k < 8; ++k) {
    any_bits |= uint8_t(any >> (8 * k));
    all_bits &= uint8_t(all >> (8 * k));
  }
  PaletteHalf half;
  half.base = n > 0 && (all_bits & 16) ? 16 : 0;
  half.nibbles = any_bits < picture_colours && ((all_bits & 16) || !(any_bits & 16));
  return half;
}

// Packs the WIDTH pixels of ROW, all of one half of the palette, two to a byte into PACKED (the
// first pixel in the high nibble), eight pixels at a time.
void pack_nibbles(const uint8_t* row, int width, uint8_t* packed) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    uint64_t eight;  // pixel k in byte k (bits 8k..8k+7)
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&eight, row + x, 8);
      eight &= 0x0F0F0F0F0F0F0F0Full;
    } else {
      eight = 0;
      for (int k = 0; k < 8; ++k) eight |= uint64_t(row[x + k] & 15) << (8 * k);
    }
    // Byte 2k becomes pixel 2k in its high nibble and pixel 2k+1 in its low one; the even
    // bytes are then drawn together.
    uint64_t pairs = ((eight << 4) | (eight >> 8)) & 0x00FF00FF00FF00FFull;
    pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFull;
    pairs = (pairs | pairs >> 16) & 0xFFFFFFFFull;
    if constexpr (std::endian::native == std::endian::little) {
      const uint32_t four = uint32_t(pairs);
      std::memcpy(packed + x / 2, &four, 4);
    } else {
      for (int k = 0; k < 4; ++k) packed[x / 2 + k] = uint8_t(pairs >> (8 * k));
    }
  }
  for (; x < width; x += 2) packed[x / 2] = uint8_t((row[x] & 15) << 4 | (row[x + 1] & 15));
}

// Writes the rows of PIC through PNG; false when libpng gave up (TROUBLE says why). A picture
// of one half of the palette (the colours, or the greys) is written with 4 bits a pixel, packed
// in PACKED (half a row). Nothing here may need destroying: libpng's errors jump out of it.
bool encode(png_structp p, png_infop info, FILE* f, const Picture& pic, const PictureSize& size,
            uint8_t* packed, uint8_t* scaled) {
  if (setjmp(png_jmpbuf(p))) return false;
  png_init_io(p, f);
  const PaletteHalf half = palette_half(pic);
  const int base = half.base;
  const bool nibbles = half.nibbles;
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
    pack_nibbles(row, width, packed);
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
