// The terminal as the PC's screen and keyboard, through ncurses.
//
// The session starts only when there is something to show. It takes the alternate screen,
// raw keys without echo, keypad mode and a short Escape delay, and draws page 0 of video memory
// cell by cell, centred in a larger terminal and cut to what fits in a smaller one, the rest of
// the terminal black. Only cells that changed since the last frame are drawn; ncurses sends only
// what differs on the terminal. The session can be handed to a child program, suspended and
// resumed, re-laid after a resize, and ended; every way of ending it leaves the terminal as the
// session found it.
#pragma once

#include <string>

#include "host/host.h"
#include "host/terminal/terminal_keys.h"

// Whether standard output's terminal can be driven (known type, cursor addressing), without
// touching it; false with a reason otherwise.
bool tty_usable(std::string& why);

// Starts the session (once); false when the terminal cannot be opened.
bool tty_start();

// True between tty_start and tty_stop.
bool tty_active();

// Shows VIEW: the cells, the cursor, blinking cells in phase BLINK_ON. Does nothing when nothing
// changed, unless the whole terminal is to be repainted.
void tty_present(const VideoView& view, bool blink_on);

// Takes the terminal's size again and repaints all of it at the next tty_present.
void tty_relayout();

// Whether all of the 80x25 screen fits in the terminal as it is now.
bool tty_fits();

// Shows, in place of the PC screen, that the terminal is too small for it, what would not be
// seen, and the choices: make the terminal larger, Enter to play it cut, Q to quit. The next
// tty_present repaints the PC screen.
[[gnu::cold]] void tty_show_size_prompt();

// Gives the terminal back to the shell's modes and the normal screen for a child program.
void tty_hand_over();

// Takes the terminal back after a child or a suspension: every mode set again, the size read
// again, and a full repaint at the next tty_present.
void tty_take_back();

// Stops the process (as Ctrl-Z does in a shell) with the terminal restored, and takes the
// terminal back when it continues.
void tty_suspend(bool whole_job = false);

// Reads one key; MAY_WAIT lets it wait up to about a millisecond for one.
TerminalKey tty_read_key(bool may_wait);

// True when ncurses may still hold input bytes that the terminal no longer shows as readable.
bool tty_input_held();

// True when the last frame shown has blinking cells.
bool tty_anything_blinks();

// Ends the session and restores the terminal.
void tty_stop();

// Restores the terminal from a signal handler with the bytes and modes prepared at the start,
// without ncurses.
void tty_emergency_stop();

// The line that says what part of the 80x25 screen did not fit in the terminal during the
// session; empty when all of it always fitted.
std::string tty_fit_report();
