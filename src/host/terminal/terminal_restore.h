// Giving the terminal back, worked out before it is needed.
//
// When the session starts, the terminal's modes as the shell left them are saved and two strings
// of bytes are made from the terminal's description: the bytes that leave the session (keypad
// off, the normal screen) and the bytes that clear what a child program may have left behind
// (the cursor hidden, another character set, colours, and, on a terminal whose description
// reports the mouse the xterm way, mouse tracking, focus reports and bracketed paste), with the
// reset of the terminal's palette once a child has run (without one, a palette the user chose
// is left alone: winshow itself never changes it). The ordinary ways out leave through ncurses
// and then write the second string; after a child program the second string is written before
// the session takes the terminal back. The crash path does all of it with write(2) and
// tcsetattr, the only calls it makes, both safe in a signal handler.
#pragma once

#include <string>

// The two strings, for the description ncurses has loaded.
struct RestoreBytes {
  std::string leave;      // keypad off, the normal screen
  std::string leftovers;  // what a child may have left on, off again
  std::string palette;    // the terminal's own palette back
};

// The strings for the terminal description that is loaded (cur_term); empty without one.
RestoreBytes restore_bytes_of_terminal();

// Saves the modes of the terminal on FD as they are now (before the session changes them), and
// makes the strings for the loaded description; without one, for the description of $TERM.
void restore_prepare(int fd);

// A child program has run: from now on the palette is reset with the leftovers.
void restore_child_ran();

// Writes the bytes that clear what a child left on (prepared first if they are not yet).
void restore_clear_leftovers(int fd);

// From a signal handler: ends any control sequence cut short, writes the prepared bytes and puts
// the saved modes back. Does nothing when nothing was prepared.
void restore_emergency();
