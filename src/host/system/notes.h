// The notes after the show: what went wrong with the show's files and programs, held back while
// the show has the terminal and told on standard error once it is the user's again.
#pragma once

#include <string>

// Notes MESSAGE (one line, without "winshow: ") for standard error at the end of the show, when
// the terminal is the user's again; a message already noted is not noted twice.
[[gnu::cold]] void note_after_show(const std::string& message);

// Prints the noted messages, each as a line "winshow: MESSAGE", and forgets them.
void print_notes_after_show();

// Forgets the noted messages without printing them (for tests).
void notes_reset();
