// Colours and attributes of cells on the terminal, for colour, monochrome and black-and-white.
#include "host/tables/terminal_style.h"

const int pc_palette_256[16] = {16,  19,  34, 37,  124, 127, 130, 248,
                                240, 63,  83, 87,  203, 207, 227, 231};

const uint8_t pc_rgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int pc_luminance(int pc) {
  const uint8_t* c = pc_rgb[pc & 15];
  return (299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000;
}

namespace {

// The 256-colour palette's grey nearest to brightness L: black 16, the ramp 232..255 (8, 18,
// ... 238) and white 231.
int grey_256(int level) {
  if (level < 4) return 16;
  if (level > 246) return 231;
  int i = (level - 8 + 5) / 10;
  if (i < 0) i = 0;
  if (i > 23) i = 23;
  return 232 + i;
}

// The PC grey (black, dark grey, light grey, white) nearest to brightness L.
int grey_pc(int level) {
  if (level < 43) return 0;
  if (level < 128) return 8;
  if (level < 213) return 7;
  return 15;
}

// The style for PC colours FG on BG at DEPTH.
CellStyle pc_colours(int fg, int bg, ColourDepth depth) {
  CellStyle s;
  switch (depth) {
    case ColourDepth::c256:
    case ColourDepth::c16:
      s.fg = terminal_colour(fg, depth);
      s.bg = terminal_colour(bg, depth);
      break;
    case ColourDepth::c8:
      s.fg = terminal_colour(fg, depth);
      s.bg = terminal_colour(bg, depth);
      s.bold = (fg & 8) != 0;
      s.blank = fg == bg;
      break;
    case ColourDepth::none:
      // Light backgrounds become reverse video; bright foregrounds bold.
      s.reverse = pc_luminance(bg) > pc_luminance(fg);
      s.bold = (s.reverse ? bg : fg) >= 8;
      s.blank = fg == bg;
      break;
  }
  return s;
}
}  // namespace

int terminal_colour(int pc, ColourDepth depth) {
  pc &= 15;
  // Blue and red swap places between the PC's order and the terminal's.
  const int swapped = (pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2);
  switch (depth) {
    case ColourDepth::c256: return pc_palette_256[pc];
    case ColourDepth::c16: return swapped;
    case ColourDepth::c8: return swapped & 7;
    case ColourDepth::none: return -1;
  }
  return -1;
}

PcLook pc_look(int mode, uint8_t attr, bool blink_on) {
  const bool hidden = attr_blinks(attr) && !blink_on;
  PcLook look;
  if (mode == 7) {
    // Monochrome: only a few attributes mean something of their own.
    const int kind = attr & 0x77;
    if (kind == 0x00) {
      look.fg = look.bg = 0;
    } else if (kind == 0x70) {
      look.fg = hidden ? 7 : 0;
      look.bg = 7;
    } else {
      look.fg = hidden ? 0 : (attr & 0x08) ? 15 : 7;
      look.bg = 0;
      look.underline = (attr & 0x07) == 1 && !hidden;
    }
    return look;
  }
  look.bg = (attr >> 4) & 0x07;
  look.fg = hidden ? look.bg : attr & 0x0F;
  return look;
}

CellStyle cell_style(int mode, uint8_t attr, bool blink_on, ColourDepth depth) {
  const PcLook look = pc_look(mode, attr, blink_on);
  if (mode == 0 || mode == 2) {
    // Black-and-white: the same brightness in grey.
    const int lf = pc_luminance(look.fg), lb = pc_luminance(look.bg);
    if (depth == ColourDepth::c256) {
      CellStyle s;
      s.fg = grey_256(lf);
      s.bg = grey_256(lb);
      return s;
    }
    return pc_colours(grey_pc(lf), grey_pc(lb), depth);
  }
  CellStyle s = pc_colours(look.fg, look.bg, depth);
  s.underline = look.underline;
  return s;
}
