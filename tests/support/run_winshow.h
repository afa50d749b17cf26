// Running the winshow binary as a user would, and scratch directories for its files.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
  int signal = 0;   // the signal that ended it, or 0
  long max_rss_kb = 0;  // its peak resident memory (with RunSetup::own_memory)
};

// How to run the binary, beyond its arguments.
struct RunSetup {
  int stdout_fd = -1;             // standard output goes here (-1: captured into out)
  unsigned long long address_limit = 0;  // RLIMIT_AS in bytes (0: none)
  // Measure winshow's own peak memory. A child forked from the test counts the test's memory as
  // its own until it runs winshow (the kernel keeps the larger), so winshow is started by GNU
  // time, a small process, which reports the peak of winshow alone.
  bool own_memory = false;
};

// Runs the winshow binary with ARGS (stdin from /dev/null) and waits for it.
RunResult run_winshow(const std::vector<std::string>& args);
// The same, set up as SETUP says.
RunResult run_winshow_with(const std::vector<std::string>& args, const RunSetup& setup);

// What standard error says after a bad window handle ended the show played from the directory
// DIR (as given on the command line, plain characters only) on line LINE of its install.win,
// whose text (as the message shows it) is TEXT.
std::string bad_handle_note(const std::string& dir, int line, const std::string& text);

// What standard error says when the golden show SHOW has played, headless and from DIR, to its
// end: the note of the bad handle that ends "badhandle" on line 4, nothing for the others.
std::string golden_show_stderr(const std::string& show, const std::string& dir);

// A fresh, empty directory under the system's temporary directory, removed at process exit.
std::string make_temp_dir();

// Writes CONTENT to PATH (binary), creating or replacing it.
void write_file(const std::string& path, const std::string& content);

// Reads PATH whole; empty when missing, what was read when reading fails part way.
std::string read_file(const std::string& path);

// The folder of the golden shows (tests/golden/shows), each in a folder of its own.
std::string golden_shows_dir();

// The names of the golden shows (the folders there that hold an install.win), sorted.
std::vector<std::string> golden_show_names();

// The names of what DIR holds, files and folders, sorted (none when DIR is missing).
std::set<std::string> file_names_in(const std::string& dir);

// What DIR holds by name, with the contents of each file (none when DIR is missing).
std::map<std::string, std::string> files_in(const std::string& dir);

// S without the line ends and blanks at its end.
std::string trimmed(std::string s);
