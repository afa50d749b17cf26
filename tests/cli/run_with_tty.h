// Running a program with a pseudo-terminal on its standard input or output, or neither, for the
// command-line tests that must tell a terminal from a file.
#pragma once

#include <string>
#include <vector>

#include "support/run_winshow.h"

struct TtyRun {
  std::vector<std::string> argv;         // argv[0] is the program's path
  bool tty_in = false;                   // standard input is the terminal (else /dev/null)
  bool tty_out = false;                  // standard output is the terminal (else a file)
  std::vector<std::string> env;          // NAME=VALUE set for the child on top of ours
  std::string cwd;                       // the child's working directory, or empty for ours
  int watchdog_seconds = 120;            // a child still running then is killed (a hang)
};

struct TtyResult : RunResult {
  bool hung = false;       // the watchdog killed it
  std::string terminal;    // what the child wrote to the terminal
};

// Runs RUN.argv as RUN says, with the terminal (when any) its controlling terminal, reading
// all the terminal gets until the child ends; standard error is always a file.
TtyResult run_with_tty(const TtyRun& run);

// The winshow binary's path, for argv[0].
std::string winshow_binary();
