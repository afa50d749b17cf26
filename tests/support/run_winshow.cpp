// Child processes and scratch files for the tests.
#include "support/run_winshow.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// The scratch directories of the test program, removed when it ends; a child forked from it
// (a show that ends by exiting) leaves them to the parent.
struct TempDirs {
  std::vector<std::string> dirs;
  // Taken when the object is built, so it names the test program itself even in the copies its
  // forked children hold.
  pid_t owner = getpid();
  ~TempDirs() {
    // A child that leaves through exit runs this destructor on its copy of the list; without the
    // test it would delete directories the parent still uses.
    if (getpid() != owner) return;
    std::error_code ec;
    for (const std::string& d : dirs) std::filesystem::remove_all(d, ec);
  }
};
TempDirs temp_dirs;
}  // namespace

RunResult run_winshow(const std::vector<std::string>& args) { return run_winshow_with(args, {}); }

RunResult run_winshow_with(const std::vector<std::string>& args, const RunSetup& setup) {
  std::string dir = make_temp_dir();
  std::string out_path = dir + "/stdout", err_path = dir + "/stderr", rss_path = dir + "/rss";
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    // A descriptor given by the caller wins over the capture file, which then stays empty, and so
    // does out.
    dup2(setup.stdout_fd >= 0 ? setup.stdout_fd : out, 1);
    dup2(err, 2);
    // The limit is set before execv, which keeps it, so it binds the program started, and GNU time
    // too when that comes first.
    if (setup.address_limit) {
      const rlimit limit = {rlim_t(setup.address_limit), rlim_t(setup.address_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    static const char* const timed[] = {"/usr/bin/time", "-f", "%M", "-o"};
    // With own_memory the command becomes "/usr/bin/time -f %M -o <rss file> winshow args...",
    // which keeps the report apart from winshow's own standard error.
    if (setup.own_memory) {
      for (const char* a : timed) argv.push_back(const_cast<char*>(a));
      argv.push_back(rss_path.data());
    }
    argv.push_back(const_cast<char*>(WINSHOW_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; 127 is the shell's status for a command that was not found.
    _exit(127);
  }
  RunResult r;
  int status = 0;
  rusage usage = {};
  // A signal caught by the test can interrupt the wait, which is then simply resumed.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.max_rss_kb = usage.ru_maxrss;
  if (setup.own_memory) {
    // GNU time's last line is the peak in KiB; before it, when a signal ended winshow,
    // "Command terminated by signal N" (and time itself exits with 128 + N).
    const std::string report = read_file(rss_path);
    // The search starts before the final newline, so it finds the one that precedes the last line.
    // "5120\n" has none and is read from 0; after a first line of 30 characters, the newline at 30
    // makes the number start at 31.
    const size_t last = report.find_last_of('\n', report.size() >= 2 ? report.size() - 2 : 0);
    r.max_rss_kb = std::atol(report.c_str() + (last == std::string::npos ? 0 : last + 1));
    if (const size_t at = report.find("terminated by signal "); at != std::string::npos) {
      // 21 is the length of "terminated by signal ", so the number is read right after it.
      r.signal = std::atoi(report.c_str() + at + 21);
      // GNU time's own 128 + N is replaced, so a run ended by a signal looks the same with or
      // without own_memory.
      r.status = -1;
    }
    if (report.empty()) r.max_rss_kb = -1, r.status = -1;  // GNU time did not run
  }
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

std::string bad_handle_note(const std::string& dir, int line, const std::string& text) {
  return "winshow: " + dir + "/install.win:" + std::to_string(line) +
         ": the show ended with a bad window handle on this line: \"" + text + "\"; winshow --check " + dir +
         " says why\n";
}

std::string golden_show_stderr(const std::string& show, const std::string& dir) {
  return show == "badhandle" ? bad_handle_note(dir, 4, "OB 7,2,2,10,2") : "";
}

std::string make_temp_dir() {
  // mkdtemp replaces the six X's in place, so it needs a writable string of our own. If it fails
  // the result is an empty name, and nothing is listed for removal.
  std::string pattern = (std::filesystem::temp_directory_path() / "winshow-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  std::string dir = made ? made : "";
  if (!dir.empty()) temp_dirs.dirs.push_back(dir);
  return dir;
}

void write_file(const std::string& path, const std::string& content) {
  // The stream is a temporary, closed at the end of the statement, so the file can be read back as
  // soon as this returns.
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::string& path) {
  // Read with read(2), not a stream: a /proc file whose process ends while it is read fails with
  // ESRCH, which the C++ library's file buffer throws as an exception.
  std::string content;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the file and a negative count an error; either way what was read so far
    // is returned.
    if (n <= 0) break;
    content.append(buf, size_t(n));
  }
  close(fd);
  return content;
}

std::string golden_shows_dir() { return std::string(WINSHOW_TESTS_DIR) + "/golden/shows"; }

std::vector<std::string> golden_show_names() {
  std::vector<std::string> shows;
  // A missing folder sets ec and gives an empty list instead of an exception.
  std::error_code ec;
  for (const std::filesystem::directory_entry& e :
       std::filesystem::directory_iterator(golden_shows_dir(), ec))
    if (std::filesystem::exists(e.path() / "install.win")) shows.push_back(e.path().filename());
  std::sort(shows.begin(), shows.end());
  return shows;
}

std::set<std::string> file_names_in(const std::string& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(dir, ec))
    names.insert(e.path().filename());
  return names;
}

std::map<std::string, std::string> files_in(const std::string& dir) {
  std::map<std::string, std::string> files;
  // A folder inside DIR can be opened but not read, so it appears with empty contents.
  for (const std::string& name : file_names_in(dir)) files[name] = read_file(dir + "/" + name);
  return files;
}

// S is a copy, so the caller's string is unchanged. Blanks at the front stay: "  a \r\n" becomes "
// a".
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}
