// The winshow command: parses the host command line, builds the host, powers the PC on and plays.
#pragma once

#include <string>
#include <vector>

// Runs winshow with ARGV; returns only for --help, --version and usage errors.
int winshow_main(const std::vector<std::string>& argv);
