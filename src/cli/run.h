// The winshow command: parses the host command line, builds the host, powers the PC on and plays.
#pragma once

#include <string>
#include <vector>

// The exit status when the show's source cannot be read (a damaged disk image or archive, one
// past the limits), and when it holds several shows and none was picked with SOURCE:PATH.
constexpr int source_unreadable_status = 5;
constexpr int several_shows_status = 6;

// Runs winshow with ARGV; returns only for --help, --version and usage errors.
int winshow_main(const std::vector<std::string>& argv);

// Forgets the outputs of the last run, as the program's end does (for tests that run
// winshow_main more than once in a process).
void run_reset();
