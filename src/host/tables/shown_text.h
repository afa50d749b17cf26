// Bytes from outside the program (arguments, file names, a script's text) as a message may show
// them: no control byte ever reaches the terminal as it is.
//
// Printable ASCII and valid UTF-8 of printable characters pass unchanged; the C0 controls, DEL,
// the C1 controls (U+0080..U+009F) and every byte that is not part of a valid UTF-8 sequence are
// written as \xNN, so that an escape sequence in an argument is shown, never obeyed.
#pragma once

#include <string>
#include <string_view>

// TEXT with its control bytes and stray bytes written as \xNN; with KEEP_LINE_ENDS the line
// feeds of a text of several lines stay as they are.
std::string shown_text(std::string_view text, bool keep_line_ends = false);
