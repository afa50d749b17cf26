// The window record, the window stack, the border glyphs and the handle check, and the two rules
// that make what windows put on the screen: attributes from colours, cells from characters.
//
// A handle to a window is a pointer to its Window. All open windows form the window stack, a
// doubly linked list through below/above with the newest window on top (top_window). Every
// operation that takes a handle brings its window to the top first and checks the handle.
#pragma once

#include <cstdint>

struct Window {
  int16_t col = 0;          // screen column of the left edge (the frame's, when framed)
  int16_t row = 0;          // screen row of the top edge (the frame's, when framed)
  int16_t width = 0;        // text area width, frame not included
  int16_t height = 0;       // text area height, frame not included
  int16_t cur_col = 0;      // text cursor column, counted from col
  int16_t cur_row = 0;      // text cursor row, counted from row
  int16_t attr = 0;         // attribute of the text area (low 8 bits used)
  int16_t border_attr = 0;  // attribute of frame, title and dividers (low 8 bits used)
  int16_t border = 0;       // 2 with a frame, 0 without
  uint8_t* save_buf = nullptr;  // what lies under the whole window, (width+border)*(height+border) cells
  int16_t page = 0;         // video page of the window
  int16_t saved_col = 0;    // hardware cursor of page at open, put back at close
  int16_t saved_row = 0;
  uint8_t* check = nullptr;  // save_buf once the cells are saved; wn_check compares the two
  Window* below = nullptr;   // next older window
  Window* above = nullptr;   // next newer window
  uint16_t swap_seg = 0;     // swap block while lifted out of a snapshot
  uint16_t swap_off = 0;
  int16_t has_shadow = 0;    // 1: owns the two shadow windows
  Window* shadow_right = nullptr;
  Window* shadow_bottom = nullptr;
  int16_t hdiv = 0;          // row of the horizontal divider counted from row; 0 none
  int16_t vdiv = 0;          // column of the vertical divider counted from col; 0 none
};

// The attribute of colour FOREGROUND on BACKGROUND: the background in the high nibble, the
// foreground in the low one (values beyond 0..15 spill over as 16-bit arithmetic does).
constexpr int16_t attribute_of(int background, int foreground) {
  return int16_t(uint16_t(background) << 4 | uint16_t(foreground));
}

// The cell of character CH in attribute ATTR: the character in the low byte, the attribute in
// the high one.
constexpr uint16_t cell_word(int ch, int attr) { return uint16_t(uint8_t(attr) << 8 | uint8_t(ch)); }

// The 13 border glyphs, in the order in which the divider operations pass them.
struct BoxGlyphs {
  uint16_t top_left, top_right, horizontal, vertical, bottom_left, bottom_right;
  uint16_t left_tee, right_tee, divider_horizontal, top_tee, bottom_tee, divider_vertical, cross;
};

// The topmost window, null when none is open.
extern Window* top_window;

// The current border glyphs (double lines at start).
extern BoxGlyphs box_glyphs;

// Selects border style 1 to 8 for the frames drawn from now on; other values change nothing.
void wn_boxstyle(int style);

// Returns when W is a valid handle; otherwise reports it under NAME and ends the program.
void wn_check(const Window* w, const char* name);

// Number of bytes of a window's save buffer (its whole rectangle).
int save_buf_bytes(const Window* w);

// Gives the save buffer and the record of W, which is on no stack any more, back to the heap.
void window_free(Window* w);

// Back to the start of a run (for tests): the windows still open are freed, and the glyphs are
// double lines again.
void window_stack_reset();
