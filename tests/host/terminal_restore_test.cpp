// Giving the terminal back: the bytes worked out from each terminal's description, and what the
// ways out write to a pseudo-terminal — the crash path only the bytes prepared at the start and
// the shell's modes put back, without a call into ncurses.
#include <curses.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "host/terminal/terminal_restore.h"
#include "support/run_winshow.h"

namespace {
// Control bytes made visible, for messages.
std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\E";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// The restoring bytes for terminal type TERM, from its description on this system.
RestoreBytes bytes_for(const char* term) {
  int err = 0;
  if (setupterm(term, STDERR_FILENO, &err) != OK) return {};
  RestoreBytes b = restore_bytes_of_terminal();
  del_curterm(cur_term);
  return b;
}

bool has(const std::string& bytes, const std::string& part) {
  return bytes.find(part) != std::string::npos;
}
}  // namespace

TEST(TerminalRestore, TheBytesFollowEachTerminalsDescription) {
  const std::string mouse_off = "\033[?1000l", sgr_mouse_off = "\033[?1006l",
                    any_mouse_off = "\033[?1003l", paste_off = "\033[?2004l";
  struct Case {
    const char* term;
    std::string leave;                 // exactly
    std::vector<std::string> present;  // in the leftovers
    std::vector<std::string> absent;
    std::string palette;  // exactly
  };
  const Case cases[] = {
      // The xterm family: its palette reset (oc, kept apart), its own bracketed paste (BD).
      {"xterm-256color",
       "\033[?1l\033>\033[?1049l\033[23;0;0t",
       {"\033[?12l\033[?25h", "\033(B\017", "\033(B\033[m", "\033[39;49m", mouse_off,
        sgr_mouse_off, any_mouse_off, paste_off},
       {"\033]104"},
       "\033]104\007"},
      // screen reports the mouse the xterm way but names no bracketed paste: both from xterm.
      {"screen", "\033[?1l\033>\033[?1049l", {"\033(B\017", mouse_off, sgr_mouse_off, paste_off},
       {}, ""},
      // The Linux console: no alternate screen or keypad strings; its own palette reset.
      {"linux", "", {"\033[?25h", mouse_off}, {"\033]R"}, "\033]R"},
      // A VT100 knows no mouse: none of xterm's private modes are sent to it.
      {"vt100", "\033[?1l\033>", {"\033(B\017"}, {mouse_off, sgr_mouse_off, paste_off, "\033[?9l"},
       ""},
  };
  for (const Case& c : cases) {
    const RestoreBytes b = bytes_for(c.term);
    EXPECT_EQ(visible(b.leave), visible(c.leave)) << c.term;
    EXPECT_EQ(visible(b.palette), visible(c.palette)) << c.term;
    for (const std::string& part : c.present)
      EXPECT_TRUE(has(b.leftovers, part)) << c.term << ": " << visible(part) << " missing from "
                                          << visible(b.leftovers);
    for (const std::string& part : c.absent)
      EXPECT_FALSE(has(b.leftovers, part)) << c.term << ": " << visible(part) << " in "
                                           << visible(b.leftovers);
    for (char ch : b.leave + b.leftovers) EXPECT_NE(ch, '$') << c.term << ": padding left in";
  }
}

namespace {
struct PtyEnd {
  std::string after_signal;  // every byte written after the signal was sent
  int signal = 0;            // the signal that ended winshow, or 0
  termios modes = {};        // the terminal's modes once winshow has gone
};

// Runs winshow on a fresh 80x25 pseudo-terminal (TERM=xterm-256color) in DIR, waits until its
// screen shows MARK and all is written, sends SIG, and collects the rest.
PtyEnd run_until_signal(const std::string& dir, const std::string& mark, int sig) {
  PtyEnd r;
  int master = -1;
  winsize ws = {};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    const rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(WINSHOW_BINARY, WINSHOW_BINARY, "-C", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  // Until the mark has come and the terminal has been quiet for a while: the frame is complete.
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    const bool marked = seen.find(mark) != std::string::npos;
    if (poll(&p, 1, marked ? 300 : 5000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, size_t(n));
  }
  EXPECT_NE(seen.find(mark), std::string::npos) << "the show never showed " << mark;
  kill(pid, sig);
  for (;;) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.after_signal.append(buf, size_t(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  tcgetattr(master, &r.modes);
  close(master);
  return r;
}

// The modes of a pseudo-terminal nobody has changed.
termios fresh_pty_modes() {
  int master = -1, slave = -1;
  termios t = {};
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
    tcgetattr(slave, &t);
    close(slave);
    close(master);
  }
  return t;
}
}  // namespace

// A crash signal while the show rests at a pause: the handler writes CAN (ending any sequence
// cut short), then exactly the bytes prepared at the start, and puts the shell's modes back.
// A termination signal leaves through ncurses, then clears what a child may have left. The
// palette is reset only once an installer has run.
TEST(TerminalRestore, EachWayOutWritesThePreparedBytesAndPutsTheModesBack) {
  const RestoreBytes want = bytes_for("xterm-256color");
  ASSERT_FALSE(want.leftovers.empty());
  ASSERT_FALSE(want.palette.empty());
  const termios shell = fresh_pty_modes();
  struct Case {
    int sig;
    bool crash;
    bool installer;
  };
  for (const Case c : {Case{SIGABRT, true, false}, Case{SIGILL, true, true},
                       Case{SIGTERM, false, false}, Case{SIGTERM, false, true}}) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/install.win", std::string(c.installer ? "*\n" : "") +
                                         "OA 0,5,5,20,5,1,15,1,14,0,0\nLAC 1,Crash here\nP 30\n");
    if (c.installer) {
      write_file(dir + "/install.exe", "#!/bin/sh\nexit 0\n");
      chmod((dir + "/install.exe").c_str(), 0755);
    }
    const std::string what =
        std::string(sigabbrev_np(c.sig)) + (c.installer ? " after an installer" : "");
    const std::string leftovers = want.leftovers + (c.installer ? want.palette : "");
    const PtyEnd r = run_until_signal(dir, "Crash here", c.sig);
    EXPECT_EQ(r.signal, c.sig) << what;
    if (c.crash) {
      EXPECT_EQ(visible(r.after_signal), visible("\030" + want.leave + leftovers))
          << what << ": nothing but the prepared bytes";
    } else {
      const std::string& out = r.after_signal;
      ASSERT_GE(out.size(), leftovers.size()) << visible(out);
      EXPECT_EQ(visible(out.substr(out.size() - leftovers.size())), visible(leftovers))
          << what << ": the leftovers come last";
      EXPECT_TRUE(has(out, "\033[?1049l")) << visible(out);
    }
    EXPECT_EQ(r.modes.c_lflag, shell.c_lflag) << what;
    EXPECT_EQ(r.modes.c_iflag, shell.c_iflag) << what;
    EXPECT_EQ(r.modes.c_oflag, shell.c_oflag) << what;
  }
}
