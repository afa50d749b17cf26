// libpng and giflib as readers, and the expected look of every cell.
#include "support/pictures.h"

#include <gif_lib.h>
#include <png.h>

#include <cstring>
#include <sstream>

namespace {
// Bit 0 of the index adds blue, bit 1 green, bit 2 red, and bit 3 raises all three by 55h. Colour
// 6 is the exception: its green is halved to 55h, which makes it brown instead of dark yellow.
constexpr Rgb vga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

Rgb grey_of(Rgb c) {
  // The weights add up to 1000, so greys keep their value, and the 500 rounds to nearest. Red
  // AA0000 gives (299 * 170 + 500) / 1000 = 51, or 333333.
  const int l = (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
  return {uint8_t(l), uint8_t(l), uint8_t(l)};
}

std::string hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

std::string rgb_text(Rgb c) { return hex2(c[0]) + hex2(c[1]) + hex2(c[2]); }
}  // namespace

// Only the low four bits count, so a whole attribute gives its foreground: 1Eh is colour 14.
Rgb vga_colour(int c) { return vga[c & 15]; }

RgbPicture read_png_file(const std::string& path, std::string& error) {
  RgbPicture pic;
  png_image image;
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    error = path + ": " + image.message;
    return pic;
  }
  // The format has to be set after the header is read and before PNG_IMAGE_SIZE, which works out
  // the buffer from it: three bytes per pixel, whatever the file holds.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
    error = path + ": " + image.message;
    png_image_free(&image);
    return pic;
  }
  // The size is filled in only after a full decode, so a failed read returns a picture of 0 by 0.
  pic.width = int(image.width);
  pic.height = int(image.height);
  pic.px.resize(size_t(pic.width) * size_t(pic.height));
  for (size_t i = 0; i < pic.px.size(); ++i) pic.px[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
  return pic;
}

DecodedGif read_gif_file(const std::string& path, std::string& error, bool every_canvas) {
  DecodedGif out;
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) {
    error = path + ": " + GifErrorString(err);
    return out;
  }
  if (DGifSlurp(gif) == GIF_ERROR) {
    error = path + ": " + GifErrorString(gif->Error);
    DGifCloseFile(gif, &err);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  // giflib keeps extensions that follow the last image on the file itself and the others on the
  // image they precede, so the loop mark is looked for here and again for each frame.
  for (int i = 0; i < gif->ExtensionBlockCount; ++i)
    if (gif->ExtensionBlocks[i].Function == APPLICATION_EXT_FUNC_CODE) out.loops = true;
  RgbPicture canvas;
  canvas.width = out.width;
  canvas.height = out.height;
  // Pixels that no frame has painted yet count as black.
  canvas.px.assign(size_t(out.width) * size_t(out.height), Rgb{0, 0, 0});
  int start = 0;
  for (int f = 0; f < gif->ImageCount; ++f) {
    const SavedImage& im = gif->SavedImages[f];
    GraphicsControlBlock gcb;
    // These defaults stand for a frame without a graphics control block, where the call below
    // fails and leaves gcb as it was.
    gcb.DelayTime = 0;
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, f, &gcb);
    for (int e = 0; e < im.ExtensionBlockCount; ++e)
      if (im.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE) out.loops = true;
    GifFrame fr;
    // Delays of 10, 5 and 20 give starts of 0, 10 and 15.
    fr.start_units = start;
    fr.delay = gcb.DelayTime;
    fr.left = im.ImageDesc.Left;
    fr.top = im.ImageDesc.Top;
    fr.width = im.ImageDesc.Width;
    fr.height = im.ImageDesc.Height;
    fr.disposal = gcb.DisposalMode;
    // A frame's own palette takes precedence over the file's.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
    for (int y = 0; y < fr.height; ++y)
      for (int x = 0; x < fr.width; ++x) {
        const int index = im.RasterBits[size_t(y) * size_t(fr.width) + size_t(x)];
        // A transparent pixel keeps what earlier frames painted. NO_TRANSPARENT_COLOR is -1, which
        // no index from 0 to 255 equals.
        if (index == gcb.TransparentColor) continue;
        const int cx = fr.left + x, cy = fr.top + y;
        // Such a pixel is skipped and decoding goes on, so frames come back together with an
        // error; callers have to check the error as well.
        if (!map || index >= map->ColorCount || cx >= out.width || cy >= out.height) {
          error = path + ": frame " + std::to_string(f) + " has a pixel outside the picture or palette";
          continue;
        }
        const GifColorType c = map->Colors[index];
        canvas.px[size_t(cy) * size_t(out.width) + size_t(cx)] = {c.Red, c.Green, c.Blue};
      }
    out.frames.push_back(fr);
    // Without every_canvas, composed holds a single picture, and its index no longer matches that
    // of frames.
    if (every_canvas || f + 1 == gif->ImageCount) out.composed.push_back(canvas);
    start += gcb.DelayTime;
  }
  DGifCloseFile(gif, &err);
  return out;
}

// This needs a GIF read with every_canvas, because a frame's index is used in composed too. With
// starts of 0, 10 and 15, units 12 gives the second canvas; of frames with the same start the last
// wins. The result is null when there are no frames or units is negative, and it points into gif.
const RgbPicture* gif_at(const DecodedGif& gif, int units) {
  const RgbPicture* shown = nullptr;
  for (size_t i = 0; i < gif.frames.size() && gif.frames[i].start_units <= units; ++i)
    shown = &gif.composed[i];
  return shown;
}

ExpectedLook expected_look(int mode, uint8_t attr) {
  ExpectedLook l;
  if (mode == 7) {
    // A monochrome monitor: black, normal (light grey) and intense (white); underline for
    // foreground 1; black on light grey for 70h; nothing at all for 00h.
    const Rgb black = vga[0], normal = vga[7], intense = vga[15];
    // The mask drops blink (80h) and intensity (08h), so 08h, 80h and 88h are as invisible as 00h,
    // and 78h and F0h look like 70h.
    if ((attr & 0x77) == 0x00) {
      l.fg = l.bg = black;
    } else if ((attr & 0x77) == 0x70) {
      l.fg = black;
      l.bg = normal;
    } else {
      // For example, 09h is intense and underlined, while 02h is plain normal text.
      l.fg = (attr & 0x08) ? intense : normal;
      l.bg = black;
      l.underline = (attr & 0x07) == 1;
    }
    return l;
  }
  l.fg = vga[attr & 15];
  // Bit 7 is blink, not a bright background: 9Fh is white on colour 1.
  l.bg = vga[(attr >> 4) & 7];
  if (mode == 2) {
    l.fg = grey_of(l.fg);
    l.bg = grey_of(l.bg);
  }
  return l;
}

::testing::AssertionResult picture_shows(const RgbPicture& pic, const Page& page, int mode,
                                         CursorSpot cursor, const PcFont& font, bool blink_on) {
  if (pic.width != 720 || pic.height != 400)
    return ::testing::AssertionFailure() << "the picture is " << pic.width << "x" << pic.height;
  // 80 by 25 cells of two bytes each; the indexing below relies on this size.
  if (page.size() != 4000) return ::testing::AssertionFailure() << "no page to compare with";
  std::ostringstream diffs;
  int bad = 0;
  for (int row = 0; row < 25; ++row)
    for (int col = 0; col < 80; ++col) {
      // Character and attribute alternate, 160 bytes to a row: row 1, column 2 is at 164 and 165.
      const uint8_t code = page[size_t(row * 160 + col * 2)], attr = page[size_t(row * 160 + col * 2 + 1)];
      const ExpectedLook l = expected_look(mode, attr);
      const bool at_cursor = blink_on && cursor.shown && cursor.row == row && cursor.col == col;
      const bool blanked = !blink_on && (attr & 0x80);
      for (int y = 0; y < 16; ++y) {
        bool wrong = false;
        for (int x = 0; x < 9 && !wrong; ++x) {
          bool on;
          // Bit 7 is the leftmost pixel. The ninth column is not in the font: it repeats the
          // eighth for codes C0h to DFh, so that line-drawing characters join up, and is
          // background for the rest.
          if (x < 8) on = (font.glyph[code][y] >> (7 - x)) & 1;
          else on = code >= 0xC0 && code <= 0xDF && (font.glyph[code][y] & 1);
          // The underline is set before the colours are chosen, so a blinking cell loses it
          // together with its glyph in the off phase.
          if (l.underline && y == 14) on = true;
          Rgb want = on && !blanked ? l.fg : l.bg;
          if (at_cursor && y >= 14) {
            want = l.fg;
            // With equal colours the cursor would vanish, so it is expected in light grey, or in
            // black on a light grey background.
            if (l.fg == l.bg) want = l.bg == vga[7] ? vga[0] : vga[7];
          }
          const Rgb got = pic.at(col * 9 + x, row * 16 + y);
          if (got != want) {
            wrong = true;
            // Each cell is counted once, at its first wrong pixel, because both pixel loops then
            // stop. The count goes on past 20 while the listing does not.
            if (++bad <= 20)
              diffs << "\n  cell " << row << "," << col << " (" << hex2(code) << "h in " << hex2(attr)
                    << "h" << (at_cursor ? ", cursor" : "") << "): pixel " << x << "," << y
                    << " is " << rgb_text(got) << ", wanted " << rgb_text(want);
          }
        }
        if (wrong) break;
      }
    }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " cells differ:" << diffs.str();
}

std::string picture_differences(const RgbPicture& want, const RgbPicture& got) {
  if (want.width != got.width || want.height != got.height)
    return "sizes differ: " + std::to_string(want.width) + "x" + std::to_string(want.height) +
           " and " + std::to_string(got.width) + "x" + std::to_string(got.height);
  std::ostringstream out;
  int bad = 0;
  // Cells are walked by their top left corner and read whole without a bounds check, so the width
  // must be a multiple of 9 and the height of 16, as in 720 by 400.
  for (int row = 0; row * 16 < want.height; ++row)
    for (int col = 0; col * 9 < want.width; ++col) {
      for (int y = 0; y < 16; ++y) {
        bool wrong = false;
        for (int x = 0; x < 9; ++x) {
          const int px = col * 9 + x, py = row * 16 + y;
          if (want.at(px, py) != got.at(px, py)) {
            wrong = true;
            if (++bad <= 20)
              out << "\n  cell " << row << "," << col << ": pixel " << x << "," << y << " is "
                  << rgb_text(got.at(px, py)) << ", wanted " << rgb_text(want.at(px, py));
            break;
          }
        }
        if (wrong) break;
      }
    }
  if (bad == 0) return "";
  return std::to_string(bad) + " cells differ:" + out.str();
}
