// How winshow starts without --headless: on a terminal that is not there, and lazily on one
// that is.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/run_winshow.h"

namespace {
struct PtyRun {
  int status = -1;
  std::string output;  // every byte winshow wrote to the terminal
};

// Runs winshow with ARGS on a fresh pseudo-terminal of 80x25 and collects what it writes.
PtyRun run_on_pty(const std::vector<std::string>& args, const char* locale = "C") {
  PtyRun r;
  int master = -1;
  winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", locale, 1);
    std::vector<char*> argv = {const_cast<char*>(WINSHOW_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(WINSHOW_BINARY, argv.data());
    _exit(127);
  }
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, size_t(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
}  // namespace

TEST(TerminalStart, WithoutATerminalItAsksForHeadless) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 1\n");
  RunResult r = run_winshow({"-C", dir});  // standard input is /dev/null
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
}

TEST(TerminalStart, AMissingScriptLeavesTheTerminalUntouched) {
  std::string dir = make_temp_dir();
  PtyRun r = run_on_pty({"-C", dir});
  EXPECT_EQ(r.status, 0);
  // Not one byte of the show reaches the terminal; standard error (the terminal here) says
  // what was not found.
  EXPECT_EQ(r.output, "winshow: no install.win in " + std::filesystem::canonical(dir).string() +
                          " (any case of the name was looked for)\r\n");
}

TEST(TerminalStart, AShowWithNothingToShowLeavesTheTerminalUntouched) {
  // No window and no pause: the screen never differs from the power-on screen.
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "S3\nCA\n");
  PtyRun r = run_on_pty({"-C", dir});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

TEST(TerminalStart, AShowTakesTheAlternateScreenAndGivesItBack) {
  // A pause shows the screen at once (an exploding window alone may pass between two frames of
  // the terminal on a busy machine); the frame is drawn with the terminal's line drawing in the
  // C locale and as Unicode in a UTF-8 one.
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "OA 800,5,5,20,5,1,15,1,14,0,0\nLAC 1,Hi\nP 0\n");
  for (const char* locale : {"C", "C.UTF-8"}) {
    PtyRun r = run_on_pty({"-C", dir}, locale);
    EXPECT_EQ(r.status, 0);
    const size_t enter = r.output.find("\033[?1049h"), leave = r.output.rfind("\033[?1049l");
    ASSERT_NE(enter, std::string::npos) << "the alternate screen, " << locale;
    ASSERT_NE(leave, std::string::npos) << locale;
    EXPECT_LT(enter, leave);
    const bool utf8 = std::string(locale) == "C.UTF-8";
    const std::string shown = r.output.substr(enter, leave - enter);
    EXPECT_EQ(shown.find("\033(0") != std::string::npos, !utf8) << "line drawing, " << locale;
    EXPECT_EQ(shown.find("\u2550") != std::string::npos, utf8) << "the frame, " << locale;
    if (!utf8) {
      for (char c : shown) ASSERT_FALSE(c & 0x80) << "only ASCII in the C locale";
    }
    for (char c : shown) ASSERT_FALSE(c == '\0' || c == '\x01' || c == '\x02') << "raw control byte";
  }
}
