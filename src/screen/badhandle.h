// The fatal report of a bad window handle (or of a rectangle that starts off the screen).
//
// It lives with screen access, the lowest layer that raises it, so that the transfers below the
// window manager can refuse a rectangle through it.
#pragma once

// Blanks the screen in light grey on black, puts the cursor home, prints
// "NAME called with a bad handle!!" on standard output and ends the program with status 1.
[[noreturn]] void wn_badhandle(const char* name);

// The operation whose bad handle ended the program, or null: for whoever finishes the program,
// to say more than the screen does.
extern const char* bad_handle_operation;

// Forgets it (for tests).
void bad_handle_reset();
