// Transfer of rectangles of cells between the screen and buffers, and cell output.
//
// Every cell the window manager puts on the screen or takes from it passes through here,
// straight in video memory, one row per copy. On a CGA (display_class 0) each copy into or out
// of video memory waits for the display's retrace (screen/retrace_copy.h), so the picture never
// snows.
#pragma once

#include <cstdint>

#include "platform/memory.h"

// Moves the rectangle of PAGE from (TOP, LEFT), WIDTH cells wide, down to row BOTTOM, between
// the screen and BUFFER (a save buffer: rows packed, top row first). SAVE non-zero copies screen
// to buffer, 0 buffer to screen. A page outside 0..4 or a top-left cell off the screen ends the
// program through the bad-handle report ("wns_savres"). The parts of rows that run past the
// right edge or below the bottom of the screen are left out (the buffer keeps its layout).
void wns_savres(int page, int top, int left, int width, int bottom, FarAddr buffer, int save);

// Writes COUNT cells of CH in ATTR (mapped for the display) on PAGE from (ROW, COL) rightwards.
void put_run(int page, int ch, int attr, int row, int col, int count);

// Writes one CELL (character low byte, attribute high byte, unmapped) on PAGE at (ROW, COL) and
// parks the cursor. (The window whose page it is supplies PAGE.)
void put_cell(int page, uint16_t cell, int row, int col);

// Paints every row of page 0 with CH in ATTR (unmapped) through the video services, and parks
// the cursor.
void fill_screen(int ch, int attr);
