// Opening and closing windows.
//
// Opening puts a new window on top of the stack, saves the cells it covers, plays the exploding
// animation when asked, draws the frame and dividers from the current border glyphs, blanks the
// text area and, for a shadowed window, opens the two borderless shadow windows. Closing takes
// the shadows away, brings the window to the top and puts back what lay beneath it.
#pragma once

#include <cstdint>

struct Window;

constexpr int kind_borderless = 1000;
constexpr int kind_exploding = 800;
constexpr int kind_shadowed = 500;

// The attribute of shadow windows (black on black).
extern int16_t shadow_attr;

// Opens a window from colour numbers: attr = text_bg × 16 | text_fg, border_attr likewise
// (16-bit, unmasked). Gives the window or null.
Window* wn_createc(int kind, int row, int col, int width, int height, int text_bg, int text_fg,
                   int border_bg, int border_fg, int hdiv, int vdiv);

// Opens a window of KIND (1000 borderless, 800 exploding, 500 shadowed, any other value a plain
// framed window on that video page) whose top-left cell is (ROW, COL), with a text area of WIDTH
// by HEIGHT. Gives null when it does not fit on the screen, is empty, or memory runs out; then
// nothing is left drawn.
Window* wn_create(int kind, int row, int col, int width, int height, int attr, int border_attr,
                  int hdiv, int vdiv);

// Closes W and its shadows and puts back what lay beneath it: 1, or 0 when it could not be
// brought to the top (it stays open).
int wn_close(Window* w);
