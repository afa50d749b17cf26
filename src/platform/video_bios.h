// The BIOS video services of the emulated PC: cursor, video state, the EGA information query,
// repeated character output and blanking by scrolling.
//
// The BIOS keeps its video state in the BIOS data area (mode at 0040:0049, cursor of each page
// at 0040:0050, active page at 0040:0062), as a real BIOS does; the services read and write it
// there. Text pages (host/text_page.h) are 4096 bytes apart in the current mode's video memory.
#pragma once

#include <cstdint>

#include "host/text_page.h"

constexpr int video_pages = 8;

struct CursorPos {
  int row = 0;
  int col = 0;
};

struct VideoState {
  int mode = 3;
  int columns = text_page::columns;
  int page = 0;  // the active page
};

struct EgaInfo {
  int memory = 0x10;  // 0..3 when the service answers; 10h (the subfunction) when it does not
  int mono = 0;       // colour/mono flag, 0 or 1
  int features = 0;
  int switches = 0;
};

// Puts the cursor of PAGE at ROW, COLUMN, clamped to 0..25 and 0..80 (both ends included).
void set_cursor(int page, int row, int col);

// Puts the cursor of page 0 just off the screen (row 25, column 80), which hides it.
void park_cursor();

// The cursor of PAGE.
CursorPos get_cursor(int page);

// Where the BIOS keeps page 0's cursor (column byte, then row byte), for the host's view.
const uint8_t* page0_cursor_bytes();

// The current video mode, its columns and the active page.
VideoState get_video_state();

// The EGA information service; an adapter without it leaves the memory code at 10h.
EgaInfo get_ega_info();

// Writes COUNT copies of the cell from the cursor of PAGE onwards, running on from row to row
// and stopping at the end of the page; the cursor stays where it is.
void repeat_cell(int page, int ch, int attr, int count);

// Blanks the whole screen of the active page in ATTR, as a scroll of the window (0,0)-(25,80),
// clamped to the screen.
void blank_screen(int attr);

// Blanks rows 0..24 in the start-up attribute and puts the cursor at (0, 0) of page 0.
void clear_screen();

// Sets the video mode: the mode's memory is blanked in attribute 07h, every cursor goes home
// and page 0 becomes active.
void set_video_mode(int mode);

// Segment of the current mode's video memory (B000h in mode 7, else B800h).
uint16_t bios_video_segment();

// Fills COUNT cells from CELLS on with CH in ATTR: each cell its character byte, then its
// attribute byte, as video memory holds them.
void fill_cells(uint8_t* cells, int count, int ch, int attr);
