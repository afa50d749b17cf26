// Shows played in a real terminal (tmux): what the terminal shows at each pause is the headless
// dump of the same script at the same pause, glyph for glyph and colour for colour; keys end
// pauses and the show, a break and Ctrl-Z act at once even while the show draws; every way out
// gives the shell its terminal back and ends as the shell expects; the installer takes part in
// job control and what it leaves on the terminal does not outlive the show.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>

#include "support/tmux_pane.h"
#include "host/text_page.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
#define SKIP_WITHOUT_TMUX() \
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed, so there is no terminal to play in"

// A show of two long pauses: a backdrop, every glyph a script can carry, every colour pair, an
// exploding and a shadowed window; then a move, a close and new text.
std::string colourful_script() {
  std::string s = "B \xB1,1,7\n";
  s += "OA 1000,0,0,80,4,0,7,0,7,0,0\n";
  int n = 0;
  std::string text;
  for (int code = 1; code < 256; ++code) {
    if (code == '\n' || code == '\r' || code == 0x1A) continue;
    text += char(code);
    if (++n % 64 == 0 || code == 255) {
      s += "LAL " + std::to_string(n / 64 - (n % 64 == 0)) + ",0," + text + "\n";
      text.clear();
    }
  }
  s += "OB 800,5,2,34,9,1,15,1,14,0,0\nTB3 Colours\n";
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 16; ++fg)
      s += "ABW " + std::to_string(bg) + "," + std::to_string(fg) + "\nLBL " + std::to_string(bg) +
           "," + std::to_string(2 * fg) + ",\xDB" + char('A' + fg) + "\n";
  s += "OC 500,8,45,30,8,4,14,4,15,0,0\nTC2 Shadow\nLCC 2,A window with a shadow\nP 30\n";
  s += "MB 12,8\nCC\nOD 0,3,40,36,5,2,15,2,10,2,0\nLDC 3,Second screen\nP 30\n";
  return s;
}

struct Show {
  std::string dir;
  std::string dumps;
};

// Writes SCRIPT to a fresh directory and plays it headless with dumps, ending with STATUS.
Show prepare(const std::string& script, int status = 0) {
  Show show{make_temp_dir(), ""};
  show.dumps = show.dir + "/dumps";
  write_file(show.dir + "/install.win", script);
  RunResult r = run_winshow({"--headless", "--dump", show.dumps, "-C", show.dir});
  EXPECT_EQ(r.status, status) << r.err;
  return show;
}

std::string command_for(const Show& show, const std::string& args = "") {
  return std::string(WINSHOW_BINARY) + " -C " + show.dir + " " + args + " 2>" + show.dir +
         "/err; echo $? >" + show.dir + "/status";
}

bool prompt_is_back(TmuxPane& pane) {
  return pane.format("#{alternate_on}") == "0" &&
         pane.text().find("PROMPT$", pane.text().find("status")) != std::string::npos;
}

// The shell has its prompt again on the normal screen, and nothing came after it.
bool prompt_is_last(TmuxPane& pane) {
  if (pane.format("#{alternate_on}") != "0") return false;
  std::string text = pane.text();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.size() >= 7 && text.compare(text.size() - 7, 7, "PROMPT$") == 0 &&
         (text.size() == 7 || text[text.size() - 8] == '\n');
}

// The status the shell holds for the command it ran last.
std::string last_status(TmuxPane& pane, const std::string& dir) {
  std::remove((dir + "/last_status").c_str());
  pane.run("echo $? >" + dir + "/last_status");
  return wait_for_file(dir + "/last_status");
}

// The terminal's modes as stty reports them: "isig icanon echo " when they are the shell's.
std::string shell_modes(TmuxPane& pane, const std::string& dir) {
  std::remove((dir + "/stty").c_str());
  pane.run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e isig | tr '\\n' ' ' >" + dir +
           "/stty; echo >>" + dir + "/stty");
  return wait_for_file(dir + "/stty");
}

// The run state of process PID ('S' sleeping, 'T' stopped...; '?' when it is gone).
char process_state(int pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

// Two exploding windows over nearly all the screen: on the CGA, whose every row waits for a
// vertical retrace, they take about 25 seconds to draw.
const char* const long_cga_drawing =
    "OA 800,1,1,76,21,1,15,1,14,0,0\nOB 800,1,1,76,21,4,15,4,14,0,0\nP 30\n";

void write_installer(const std::string& dir, const std::string& body) {
  write_file(dir + "/install.exe", "#!/bin/sh\n" + body);
  chmod((dir + "/install.exe").c_str(), 0755);
}

struct SizeCase {
  int cols, rows;
  bool fits;
};
}  // namespace

class TerminalSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSizes, EachPauseShowsTheHeadlessScreenAndKeysEndPausesAndTheShow) {
  SKIP_WITHOUT_TMUX();
  const SizeCase size = GetParam();
  const Show show = prepare(colourful_script());
  const Page first = read_page(show.dumps + "/0001.bin"), second = read_page(show.dumps + "/0002.bin");
  ASSERT_EQ(first.size(), size_t(text_page::page_bytes));

  TmuxPane pane(size.cols, size.rows);
  pane.run(command_for(show));
  if (!size.fits) {
    // Asked first whether to play it cut (tests/e2e/terminal_small_test.cpp has the rest).
    ASSERT_TRUE(pane.wait_for_text("to quit.")) << pane.text();
    pane.keys("Enter");
  }
  constexpr int R = text_page::rows, C = text_page::columns;
  const int top = size.rows > R ? (size.rows - R) / 2 : 0;
  const int left = size.cols > C ? (size.cols - C) / 2 : 0;
  EXPECT_TRUE(pane_shows(pane, first, top, left)) << "pause 1 at " << size.cols << "x" << size.rows;
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  EXPECT_EQ(pane.format("#{cursor_flag}"), "0") << "the parked cursor is hidden";

  // Around a centred screen the terminal is black.
  const TermScreen cells = pane.screen();
  for (int r = 0; r < size.rows; ++r)
    for (int c = 0; c < size.cols; ++c)
      if (r < top || r >= top + R || c < left || c >= left + C) {
        const TermCell& cell = cells[size_t(r)][size_t(c)];
        ASSERT_EQ(cell.ch, U' ') << r << "," << c;
        if (!cell.unreported) {
          ASSERT_EQ(cell.bg, 16) << r << "," << c;
        }
      }

  pane.keys("x");  // ends the first 30-second pause early
  EXPECT_TRUE(pane_shows(pane, second, top, left)) << "pause 2 after a key";
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  const std::string err = read_file(show.dir + "/err");
  if (size.fits) {
    EXPECT_EQ(err, "");
  } else {
    // One line, after the show, saying what did not fit.
    EXPECT_NE(err.find("did not fit"), std::string::npos) << err;
    EXPECT_NE(err.find("columns " + std::to_string(size.cols + 1) + " to 80"), std::string::npos)
        << err;
    EXPECT_NE(err.find("rows " + std::to_string(size.rows + 1) + " to 25"), std::string::npos)
        << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(E2e, TerminalSizes,
                         ::testing::Values(SizeCase{80, 25, true}, SizeCase{100, 30, true},
                                           SizeCase{60, 20, false}),
                         [](const auto& p) {
                           return std::to_string(p.param.cols) + "x" + std::to_string(p.param.rows);
                         });

// Ctrl-C ends the show at once, wherever it is, with the terminal restored: winshow ends by
// SIGINT, so that the shell sees the break ($? is 130 and its loop stops too).
struct BreakCase {
  const char* name;
  const char* script;
  const char* args;
  bool at_a_pause;  // else while the CGA still draws
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class TerminalBreak : public ::testing::TestWithParam<BreakCase> {};

TEST_P(TerminalBreak, CtrlCEndsTheShowAtOnceWithTheTerminalRestored) {
  SKIP_WITHOUT_TMUX();
  const BreakCase c = GetParam();
  const Show show = c.at_a_pause ? prepare(c.script) : Show{make_temp_dir(), ""};
  if (!c.at_a_pause) write_file(show.dir + "/install.win", c.script);
  TmuxPane pane(80, 25);
  pane.run("for i in 1 2; do " + std::string(WINSHOW_BINARY) + " -C " + show.dir + " " + c.args +
           " 2>>" + show.dir + "/err; echo \"$?\" >>" + show.dir + "/statuses; done");
  if (c.at_a_pause) {
    EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0001.bin"), 0, 0));
  } else {
    ASSERT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "1"; }))
        << "the drawing began";
  }
  pane.keys("C-c");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_last(pane); }, 2.0))
      << "the break ended the show at once\n" << pane.text();
  EXPECT_EQ(last_status(pane, show.dir), "130\n");
  EXPECT_EQ(read_file(show.dir + "/statuses"), "") << "the loop went on after the break";
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  EXPECT_EQ(pane.format("#{keypad_cursor_flag}"), "0");
  // The terminal's modes are the shell's again: canonical input with echo.
  EXPECT_EQ(shell_modes(pane, show.dir), "isig icanon echo \n");
  EXPECT_EQ(read_file(show.dir + "/err"), "");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, TerminalBreak,
    ::testing::Values(
        BreakCase{"AtAPause", "OA 0,5,5,20,5,1,15,1,14,0,0\nLAC 1,Press Ctrl-C\nP 30\n", "", true},
        BreakCase{"WhileTheCgaDraws", long_cga_drawing, "--display cga", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TerminalPlay, CtrlZWhileTheShowDrawsSuspendsItAtOnce) {
  SKIP_WITHOUT_TMUX();
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", long_cga_drawing);
  TmuxPane pane(80, 25);
  pane.run(std::string(WINSHOW_BINARY) + " -C " + dir + " --display cga");
  ASSERT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "1"; }));
  const int pid = pane.foreground_pid();
  pane.keys("C-z");
  EXPECT_TRUE(TmuxPane::wait_for(
      [&] { return prompt_is_last(pane) && pane.text().find("Stopped") != std::string::npos; }, 2.0))
      << pane.text();
  EXPECT_EQ(process_state(pid), 'T');
  pane.run("fg");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "1"; }))
      << "the show is back";
  pane.keys("C-c");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_last(pane); }, 2.0)) << pane.text();
  EXPECT_EQ(last_status(pane, dir), "130\n");
}

TEST(TerminalPlay, KeysTypedWhileTheShowDrawsWaitInOrderForItsPauses) {
  SKIP_WITHOUT_TMUX();
  // A smaller exploding window (a few seconds on the CGA), a pause, the installer, a pause.
  const Show show = prepare("OA 800,3,10,40,11,1,15,1,14,0,0\nLAC 1,Drawn\nP 30\n*\nP 30\n");
  write_installer(show.dir, "echo ran >\"$(dirname \"$0\")/ran\"\n");
  TmuxPane pane(80, 25);
  pane.run(command_for(show, "--display cga"));
  ASSERT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "1"; }));
  // Typed while the window still explodes: "a" ends the first pause, Escape the show at the
  // second, after the installer ran.
  pane.keys("a Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status", 20.0), "0\n");
  EXPECT_EQ(read_file(show.dir + "/ran"), "ran\n") << "the keys came in the order they were typed";
}

TEST(TerminalPlay, InstallerGetsTheTerminalAndGivesItBack) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("OA 0,5,5,30,5,1,15,1,14,0,0\nLAC 1,Before\n*\nLAC 2,After\nP 30\n");
  // An installer that changes the keypad mode and the tty, shows its text and waits for Enter.
  write_file(show.dir + "/install.exe",
             "#!/bin/sh\nprintf '\\033[?1l\\033>'\nstty -echo\necho \"INSTALLER $1 RUNNING\"\n"
             "read answer\necho \"$answer\" >\"$(dirname \"$0\")/answer\"\n");
  chmod((show.dir + "/install.exe").c_str(), 0755);
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  ASSERT_TRUE(pane.wait_for_text("INSTALLER * RUNNING")) << pane.text();
  EXPECT_EQ(pane.format("#{alternate_on}"), "0") << "the installer has the normal screen";
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  pane.run("ok");
  EXPECT_EQ(wait_for_file(show.dir + "/answer"), "ok\n");
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0001.bin"), 0, 0));
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  EXPECT_EQ(pane.format("#{keypad_cursor_flag}"), "1") << "keypad mode is set again";
  pane.keys("Escape");  // raw keys again: a lone Escape still ends the show
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
}

TEST(TerminalPlay, CtrlZSuspendsAndTheShowIsRepaintedWhenItResumes) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("OA 0,5,5,30,5,1,15,1,14,0,0\nLAC 1,Suspend me\nP 30\nP 30\n");
  const Page first = read_page(show.dumps + "/0001.bin");
  TmuxPane pane(80, 25);
  // The shell goes on with its command list when a job stops, so the status is asked for later.
  pane.run(std::string(WINSHOW_BINARY) + " -C " + show.dir);
  EXPECT_TRUE(pane_shows(pane, first, 0, 0));
  pane.keys("C-z");
  ASSERT_TRUE(TmuxPane::wait_for([&] {
    return pane.format("#{alternate_on}") == "0" && pane.text().find("Stopped") != std::string::npos;
  })) << pane.text();
  pane.run("clear; fg");
  EXPECT_TRUE(pane_shows(pane, first, 0, 0)) << "repainted after fg";
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  pane.keys("Escape");
  ASSERT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "0"; }));
  pane.run("echo $? >" + show.dir + "/status");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
}

TEST(TerminalPlay, AResizeLaysTheScreenOutAgainAtOnce) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("B \xB0,0,3\nOA 500,9,20,40,5,1,15,1,14,0,0\nLAC 2,Resize me\nP 30\n");
  const Page first = read_page(show.dumps + "/0001.bin");
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  EXPECT_TRUE(pane_shows(pane, first, 0, 0));
  pane.resize(110, 35);
  EXPECT_TRUE(pane_shows(pane, first, 5, 15)) << "centred in 110x35";
  pane.resize(80, 25);
  EXPECT_TRUE(pane_shows(pane, first, 0, 0)) << "back at 80x25";
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
}

// A termination or crash signal while the show runs gives the terminal back, at a pause (the
// host is resting) or while the CGA draws (the signal may come in the middle of a frame).
struct SignalCase {
  int sig;
  bool drawing;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
  const char* name = sigdescr_np(c.sig);
  *os << (name ? name : "a real-time signal") << (c.drawing ? " while drawing" : " at a pause");
}

class TerminalSignals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminalSignals, RestoreTheTerminalAndEndWithTheSignal) {
  SKIP_WITHOUT_TMUX();
  const SignalCase c = GetParam();
  const Show show =
      c.drawing ? Show{make_temp_dir(), ""} : prepare("OA 0,5,5,20,5,1,15,1,14,0,0\nP 30\n");
  if (c.drawing) write_file(show.dir + "/install.win", long_cga_drawing);
  TmuxPane pane(80, 25);
  pane.run("ulimit -c 0; " + command_for(show, c.drawing ? "--display cga" : ""));
  if (c.drawing) {
    ASSERT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "1"; }));
  } else {
    EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0001.bin"), 0, 0));
  }
  const int pid = pane.foreground_pid();
  ASSERT_GT(pid, 0);
  kill(pid, c.sig);
  int status = 128 + c.sig;
#ifdef __SANITIZE_ADDRESS__
  // The crash goes on to AddressSanitizer's handler, whose report ends the program with 1.
  if (c.sig == SIGSEGV || c.sig == SIGBUS) status = 1;
#endif
  EXPECT_EQ(wait_for_file(show.dir + "/status"), std::to_string(status) + "\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_last(pane); })) << pane.text();
  EXPECT_EQ(pane.format("#{keypad_cursor_flag}"), "0");
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  EXPECT_EQ(shell_modes(pane, show.dir), "isig icanon echo \n");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, TerminalSignals,
    ::testing::Values(SignalCase{SIGTERM, false}, SignalCase{SIGHUP, false},
                      SignalCase{SIGSEGV, false}, SignalCase{SIGUSR1, false},
                      SignalCase{SIGUSR2, false}, SignalCase{SIGALRM, false},
                      SignalCase{SIGPIPE, false}, SignalCase{SIGRTMIN + 1, false},
                      SignalCase{SIGTERM, true}, SignalCase{SIGSEGV, true},
                      SignalCase{SIGBUS, true}, SignalCase{SIGABRT, true},
                      SignalCase{SIGILL, true}),
    [](const auto& p) {
      const char* name = sigabbrev_np(p.param.sig);
      return std::string(name ? name : "RTMIN1") + (p.param.drawing ? "WhileDrawing" : "AtAPause");
    });

// The installer runs either once the show has taken the terminal (after a pause) or before the
// show has shown anything, while the terminal is still as the shell left it.
struct InstallerCase {
  const char* name;
  const char* script;
  const char* last_dump;  // the headless dump of the pause after the installer
};

const InstallerCase installer_cases[] = {
    {"AfterAPause", "OA 0,5,5,30,5,1,15,1,14,0,0\nLAC 1,Before\nP 1\n*\nLAC 2,After\nP 30\n",
     "0002.bin"},
    {"BeforeAnythingIsShown", "*\nOA 0,5,5,30,5,1,15,1,14,0,0\nLAC 2,After\nP 30\n", "0001.bin"},
};

std::string installer_case_name(const InstallerCase& c) { return c.name; }
void PrintTo(const InstallerCase& c, std::ostream* os) { *os << c.name; }

class InstallerJobs : public ::testing::TestWithParam<InstallerCase> {};

TEST_P(InstallerJobs, CtrlZStopsTheInstallerAndWinshowAndFgResumesTheInstallerInFront) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare(GetParam().script);
  write_installer(show.dir,
                  "echo INSTALLER RUNNING\nread answer\necho \"$answer\" >\"$(dirname \"$0\")/answer\"\n");
  TmuxPane pane(80, 25);
  // The shell goes on with its command list when a job stops, so the status is asked for later.
  pane.run(std::string(WINSHOW_BINARY) + " -C " + show.dir);
  ASSERT_TRUE(pane.wait_for_text("INSTALLER RUNNING")) << pane.text();
  const int pid = pane.foreground_pid();
  pane.keys("C-z");
  // The installer and winshow stop together, and the shell has the terminal.
  ASSERT_TRUE(TmuxPane::wait_for(
      [&] { return prompt_is_last(pane) && pane.text().find("Stopped") != std::string::npos; }))
      << pane.text();
  EXPECT_EQ(process_state(pid), 'T');
  pane.run("fg");
  pane.run("typed after fg");  // the installer is in front again and reads the line
  EXPECT_EQ(wait_for_file(show.dir + "/answer"), "typed after fg\n");
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/" + GetParam().last_dump), 0, 0))
      << "the show took the terminal back";
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  pane.keys("Escape");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_last(pane); })) << pane.text();
  EXPECT_EQ(last_status(pane, show.dir), "0\n");
}

// What an installer switches on and leaves behind (mouse tracking, bracketed paste, the line
// drawing set, a background colour) is off again once the show is over.
TEST_P(InstallerJobs, WhatTheInstallerLeftOnIsClearedWhenTheShowEnds) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare(GetParam().script);
  write_installer(show.dir,
                  "printf '\\033[?1000h\\033[?1002h\\033[?1003h\\033[?1006h\\033[?2004h"
                  "\\033(0\\033[41m'\necho INSTALLER\n");
  TmuxPane pane(80, 25);
  // The shell's line editor would switch bracketed paste itself: it leaves it alone here.
  pane.run("bind 'set enable-bracketed-paste off'");
  pane.run(command_for(show));
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/" + GetParam().last_dump), 0, 0));
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  for (const char* flag : {"#{mouse_any_flag}", "#{mouse_standard_flag}", "#{mouse_button_flag}",
                           "#{mouse_all_flag}", "#{mouse_sgr_flag}"})
    EXPECT_EQ(pane.format(flag), "0") << flag;

  // What the shell prints now is ASCII in the terminal's own colours.
  pane.run("echo lmnqx-$((6*7))");
  ASSERT_TRUE(pane.wait_for_text("lmnqx-42")) << pane.text();
  const std::string escaped = pane.escaped_text();
  const size_t at = escaped.find("lmnqx-42");
  const size_t shift_out = escaped.rfind('\x0E', at), shift_in = escaped.rfind('\x0F', at);
  EXPECT_TRUE(shift_out == std::string::npos || (shift_in != std::string::npos && shift_in > shift_out))
      << "the line drawing set is still in use";
  bool found = false;
  for (const auto& row : pane.screen()) {
    std::string line;
    for (const TermCell& cell : row) line += cell.ch < 0x80 ? char(cell.ch) : '?';
    const size_t col = line.find("lmnqx-42");
    if (col == std::string::npos) continue;
    found = true;
    EXPECT_EQ(row[col].bg, -1) << "background of the shell's output";
    EXPECT_EQ(row[col].fg, -1) << "foreground of the shell's output";
  }
  EXPECT_TRUE(found) << pane.text();

  // A paste reaches the next program as plain text, without bracketed-paste marks.
  pane.run("cat -v >" + show.dir + "/pasted");
  pane.paste("pasted text");
  pane.keys("Enter C-d");
  EXPECT_EQ(wait_for_file(show.dir + "/pasted"), "pasted text\n");
}

INSTANTIATE_TEST_SUITE_P(E2e, InstallerJobs, ::testing::ValuesIn(installer_cases),
                         [](const auto& p) { return installer_case_name(p.param); });

// SIGTERM and SIGHUP sent to winshow while the installer runs reach the installer too, and then
// winshow gives the terminal back and ends by the signal.
class InstallerSignals
    : public ::testing::TestWithParam<std::tuple<int, InstallerCase>> {};

TEST_P(InstallerSignals, ArePassedOnToTheInstaller) {
  SKIP_WITHOUT_TMUX();
  const int sig = std::get<0>(GetParam());
  const Show show = prepare(std::get<1>(GetParam()).script);
  write_installer(show.dir,
                  "trap 'echo passed on >\"$(dirname \"$0\")/got\"; exit 3' TERM HUP\n"
                  "echo INSTALLER RUNNING\nwhile :; do sleep 0.05; done\n");
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  ASSERT_TRUE(pane.wait_for_text("INSTALLER RUNNING")) << pane.text();
  kill(pane.foreground_pid(), sig);
  EXPECT_EQ(wait_for_file(show.dir + "/status"), std::to_string(128 + sig) + "\n");
  EXPECT_EQ(wait_for_file(show.dir + "/got"), "passed on\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_last(pane); })) << pane.text();
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  EXPECT_EQ(pane.format("#{keypad_cursor_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(E2e, InstallerSignals,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGHUP),
                                            ::testing::ValuesIn(installer_cases)),
                         [](const auto& p) {
                           return std::string(sigabbrev_np(std::get<0>(p.param))) +
                                  installer_case_name(std::get<1>(p.param));
                         });

TEST(TerminalPlay, ABadHandleReportStaysVisibleAfterTheTerminalIsRestored) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("OA 0,5,5,20,5,1,15,1,14,0,0\nP 1\nOB 9,5,5,20,5,1,15,1,14,0,0\n", 1);
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "1\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  EXPECT_NE(pane.text().find("wns_savres called with a bad handle!!"), std::string::npos)
      << pane.text();
  // Once the terminal is the user's again, standard error names the line.
  EXPECT_EQ(read_file(show.dir + "/err"), bad_handle_note(show.dir, 3, "OB 9,5,5,20,5,1,15,1,14,0,0"));
}
