// Running the winshow binary as a user would, and scratch directories for its files.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the winshow binary with ARGS (stdin from /dev/null) and waits for it.
RunResult run_winshow(const std::vector<std::string>& args);

// A fresh, empty directory under the system's temporary directory, removed at process exit.
std::string make_temp_dir();

// Writes CONTENT to PATH (binary), creating or replacing it.
void write_file(const std::string& path, const std::string& content);

// Reads PATH whole; empty when missing.
std::string read_file(const std::string& path);

// The folder of the golden shows (tests/golden/shows), each in a folder of its own.
std::string golden_shows_dir();

// S without the line ends and blanks at its end.
std::string trimmed(std::string s);
