// Reading the pictures back with the libraries that read them, and what each cell should look
// like, worked out here from the monitors' rules rather than taken from the code under test.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/outputs/pc_font.h"
#include "host/outputs/raster.h"
#include "support/screen_compare.h"

using Rgb = std::array<uint8_t, 3>;

// An RGB picture.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<Rgb> px;
  Rgb at(int x, int y) const { return px[size_t(y) * size_t(width) + size_t(x)]; }
  bool operator==(const RgbPicture&) const = default;
};

// Decodes the PNG at PATH with libpng (empty picture with ERROR when it cannot).
RgbPicture read_png_file(const std::string& path, std::string& error);

// One frame of a GIF as giflib reads it.
struct GifFrame {
  int start_units = 0;  // the sum of the delays before it
  int delay = 0;        // in units of 10 ms
  int left = 0, top = 0, width = 0, height = 0;
  int disposal = 0;
};

// A GIF read whole with DGifSlurp, and its frames composed one by one.
struct DecodedGif {
  int width = 0, height = 0;
  std::vector<GifFrame> frames;
  std::vector<RgbPicture> composed;  // the canvas after each frame (or after the last only)
  bool loops = false;                // a NETSCAPE2.0 loop extension is present
};
// EVERY_CANVAS false keeps only the canvas after the last frame (a GIF of thousands of frames).
DecodedGif read_gif_file(const std::string& path, std::string& error, bool every_canvas = true);

// The canvas of GIF at time UNITS (the last frame that has begun by then).
const RgbPicture* gif_at(const DecodedGif& gif, int units);

// The VGA RGB of PC colour C.
Rgb vga_colour(int c);

// How cell attribute ATTR should look in MODE in the blink's on phase.
struct ExpectedLook {
  Rgb fg{}, bg{};
  bool underline = false;
};
ExpectedLook expected_look(int mode, uint8_t attr);

// Success when PIC shows PAGE cell by cell: each cell's 144 pixels are the font's glyph of its
// character in the colours of its attribute, with CURSOR's underline over the last two rows;
// in the blink's off phase (BLINK_ON false) blinking cells are their background only and the
// cursor is not drawn. Otherwise a failure naming the differing cells (at most 20).
::testing::AssertionResult picture_shows(const RgbPicture& pic, const Page& page, int mode,
                                         CursorSpot cursor, const PcFont& font,
                                         bool blink_on = true);

// The differing cells of two pictures of the screen (for messages), empty when equal.
std::string picture_differences(const RgbPicture& want, const RgbPicture& got);
