// How one cell of page 0 looks on a terminal: its colours and text attributes.
//
// The PC's 16 text colours become the nearest entries of a 256-colour palette, or the
// terminal's own 8 or 16 colours in the PC's order (the PC counts blue as 1, the terminal red),
// with bold standing in for the bright half on 8 colours. Bit 7 of an attribute blinks: in the
// blink's off phase the character takes its background colour. Monochrome (mode 7) shows
// underline, intensity, reverse and invisible cells; black-and-white (modes 0 and 2) shows the
// colours as greys of the same brightness. The same rule in the PC's own colours (pc_look) is
// what the pictures of the screen draw, so the terminal and the pictures cannot drift apart.
#pragma once

#include <cstdint>

// The colours the terminal offers.
enum class ColourDepth { none, c8, c16, c256 };

struct CellStyle {
  int fg = 7;               // terminal colour numbers (unused for ColourDepth::none)
  int bg = 0;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blank = false;       // the character cannot be seen: draw a blank instead
};

// The 256-colour palette entry of each PC text colour.
extern const int pc_palette_256[16];

// The PC's 16 text colours as red, green and blue levels (00h, 55h, AAh, FFh; brown is AA5500h).
extern const uint8_t pc_rgb[16][3];

// Brightness 0..255 of PC colour PC, the grey that black-and-white shows it in.
int pc_luminance(int pc);

// How a cell looks on the PC's own monitor, in PC colours 0..15: the foreground (the background
// in the blink's off phase, or for an invisible monochrome cell), the background, and the
// monochrome underline. Black-and-white modes give the colours; their greys are pc_luminance.
struct PcLook {
  int fg = 7;
  int bg = 0;
  bool underline = false;
};
PcLook pc_look(int mode, uint8_t attr, bool blink_on);

// The terminal colour for PC colour PC (0..15) at DEPTH; on 8 colours the bright half folds
// onto the dark one.
int terminal_colour(int pc, ColourDepth depth);

// The style of a cell with attribute ATTR in video MODE; BLINK_ON is the blink's visible phase.
CellStyle cell_style(int mode, uint8_t attr, bool blink_on, ColourDepth depth);

// True when ATTR blinks (bit 7, in every text mode).
inline bool attr_blinks(uint8_t attr) { return (attr & 0x80) != 0; }
