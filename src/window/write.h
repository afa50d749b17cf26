// Writing into windows: text at a position, centred text, and titles in the frame.
//
// Each operation brings its window to the top first. Text positions count from 0 at the top-left
// cell of the text area; text is cut at the area's right edge and never wraps. Every byte is a
// PC character, written as it is.
#pragma once

#include <string_view>

struct Window;

// Writes TEXT from text cell (ROW, COL) in the window's attribute: 1, or 0 when refused.
int wn_puts(Window* w, int row, int col, std::string_view text);

// As wn_puts, in ATTR instead of the window's own attribute.
int wn_putsa(Window* w, int row, int col, std::string_view text, int attr);

// Writes the character in the low byte of CH in ATTR at (ROW, COL).
int wn_putca(Window* w, int row, int col, int ch, int attr);

// Writes TEXT centred on text row ROW.
int wn_putsc(Window* w, std::string_view text, int row);

// Writes TEXT into the frame at POSITION: 1 top right, 2 top left, 3 top centred, 4 bottom right,
// 5 bottom left, 6 bottom centred. 0 when too long, on a borderless window, or at another
// position.
int wn_title(Window* w, std::string_view text, int position);
