// Page 0 as a VGA monitor shows it: a 720x400 picture of 9x16 cells in the PC's font.
//
// Each cell is the glyph of its character in the foreground colour on the background colour;
// the ninth column repeats the eighth for the line-drawing codes C0h..DFh and is background for
// the others. Colours follow the same rule as the terminal (pc_look in terminal_style.h): the 16
// PC colours, bit 7 blinking (in the off phase the glyph takes the background), monochrome with
// normal, intense, underlined (scan line 14), reverse and invisible cells in black, light grey
// and white, black-and-white in greys of the colours' brightness. The cursor, for an output that
// asks for it, is an underline over the cell's last two scan lines in the cell's foreground
// colour (light grey or black where the text cannot be seen), drawn in the blink's on phase
// only: the cursor blinks with the blinking cells.
//
// A picture holds palette indices: 0..15 the PC colours as RGB, 16..31 the greys of
// black-and-white. The painter keeps the page it last drew and redraws only the cells that
// changed, so a frame costs what changed on the screen, not the whole picture.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/host.h"
#include "host/outputs/pc_font.h"
#include "host/text_page.h"

constexpr int cell_width = 9, cell_height = 16;
constexpr int picture_width = text_page::columns * cell_width;
constexpr int picture_height = text_page::rows * cell_height;
constexpr int picture_colours = 32;
using text_page::page_bytes;

// The RGB of each palette index of a picture.
const std::array<std::array<uint8_t, 3>, picture_colours>& picture_palette();

// The palette index of PC colour PC (0..15) in video MODE.
inline uint8_t picture_colour(int mode, int pc) {
  return uint8_t((pc & 15) + ((mode == 0 || mode == 2) ? 16 : 0));
}

struct Picture {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(picture_width) * picture_height);
  uint8_t* row(int y) { return pixels.data() + size_t(y) * picture_width; }
  const uint8_t* row(int y) const { return pixels.data() + size_t(y) * picture_width; }
};

// A rectangle of pixels [x0, x1) x [y0, y1); empty when x0 >= x1.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  void add(const PixelRect& r);
};

// The size a picture is written at: the 720x400 picture SCALE times over, and with FOUR_BY_THREE
// its rows stretched to the 4:3 of the monitor the PC showed it on (720x540 at scale 1): each
// pixel written is the one of the picture under it (nearest neighbour), so the colours stay.
struct PictureSize {
  int scale = 1;
  bool four_by_three = false;
  int width() const { return picture_width * scale; }
  int height() const { return (four_by_three ? picture_width * 3 / 4 : picture_height) * scale; }
  bool plain() const { return scale == 1 && !four_by_three; }
  // The picture's row that the written row Y shows, and the first written row that shows the
  // picture's row SOURCE_Y (the rows of SOURCE_Y are first_row(SOURCE_Y)..first_row(SOURCE_Y + 1)).
  int source_row(int y) const { return int(int64_t(y) * picture_height / height()); }
  int first_row(int source_y) const {
    return int((int64_t(source_y) * height() + picture_height - 1) / picture_height);
  }
};

// Where the page's cursor is; shown is false when it is parked off the page.
struct CursorSpot {
  int row = text_page::rows, col = text_page::columns;
  bool shown = false;
  bool operator==(const CursorSpot&) const = default;
};

// The cursor of VIEW (the one place that reads the view's cursor).
CursorSpot view_cursor(const VideoView& view);

// Page 0 of VIEW as the 2000 cells the recordings and pictures draw: the cells a shorter page
// lacks are empty (code 0 in attribute 0, which shows nothing), and bytes beyond the screen are
// not read.
void view_page(const VideoView& view, std::array<uint8_t, page_bytes>& page);

// True when a cell with attribute ATTR looks different in the two blink phases of video MODE.
bool blink_shows(int mode, uint8_t attr);

// Draws the cell (CODE, ATTR) at cell ROW, COL of PIC in video MODE and blink phase BLINK_ON,
// with the cursor's underline when CURSOR_HERE (and BLINK_ON).
void draw_cell(Picture& pic, const PcFont& font, int row, int col, uint8_t code, uint8_t attr,
               int mode, bool blink_on, bool cursor_here);

// The screen a picture is made of.
struct ScreenState {
  const uint8_t* page = nullptr;  // page_bytes: character, attribute, row-major
  int mode = 3;
  CursorSpot cursor;
  bool blink_on = true;
};

class ScreenPainter {
 public:
  explicit ScreenPainter(const PcFont& font) : font_(font) {}

  // Brings the picture to SCREEN, redrawing only what changed since the last paint (all of it
  // the first time); gives the pixels redrawn (empty when nothing changed).
  PixelRect paint(const ScreenState& screen);

  const Picture& picture() const { return picture_; }

 private:
  const PcFont& font_;
  Picture picture_;
  bool drawn_ = false;  // false: nothing drawn yet
  std::array<uint8_t, page_bytes> shown_{};
  int shown_mode_ = 0;
  CursorSpot shown_cursor_;
  bool shown_blink_on_ = true;
};
