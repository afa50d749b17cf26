// Shows played in a real terminal (tmux): what the terminal shows at each pause is the headless
// dump of the same script at the same pause, glyph for glyph and colour for colour; keys end
// pauses and the show; every way out gives the shell its terminal back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <string>

#include "e2e/tmux_pane.h"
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

// Waits until the pane shows EXPECTED at (TOP, LEFT), then checks it cell by cell.
::testing::AssertionResult shows(TmuxPane& pane, const Page& expected, int top, int left) {
  Page seen;
  TmuxPane::wait_for([&] {
    seen = page_from_terminal(pane.screen(), expected, top, left);
    return seen == expected;
  });
  return same_screen(expected, seen);
}

bool prompt_is_back(TmuxPane& pane) {
  return pane.format("#{alternate_on}") == "0" &&
         pane.text().find("PROMPT$", pane.text().find("status")) != std::string::npos;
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
  ASSERT_EQ(first.size(), 4000u);

  TmuxPane pane(size.cols, size.rows);
  pane.run(command_for(show));
  if (!size.fits) {
    // Asked first whether to play it cut (tests/e2e/terminal_small_test.cpp has the rest).
    ASSERT_TRUE(TmuxPane::wait_for(
        [&] { return pane.text().find("or press Enter to play it cut") != std::string::npos; }))
        << pane.text();
    pane.keys("Enter");
  }
  const int top = size.rows > 25 ? (size.rows - 25) / 2 : 0;
  const int left = size.cols > 80 ? (size.cols - 80) / 2 : 0;
  EXPECT_TRUE(shows(pane, first, top, left)) << "pause 1 at " << size.cols << "x" << size.rows;
  EXPECT_EQ(pane.format("#{alternate_on}"), "1");
  EXPECT_EQ(pane.format("#{cursor_flag}"), "0") << "the parked cursor is hidden";

  // Around a centred screen the terminal is black.
  const TermScreen cells = pane.screen();
  for (int r = 0; r < size.rows; ++r)
    for (int c = 0; c < size.cols; ++c)
      if (r < top || r >= top + 25 || c < left || c >= left + 80) {
        const TermCell& cell = cells[size_t(r)][size_t(c)];
        ASSERT_EQ(cell.ch, U' ') << r << "," << c;
        if (!cell.unreported) {
          ASSERT_EQ(cell.bg, 16) << r << "," << c;
        }
      }

  pane.keys("x");  // ends the first 30-second pause early
  EXPECT_TRUE(shows(pane, second, top, left)) << "pause 2 after a key";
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

TEST(TerminalPlay, CtrlCEndsTheShowWithTheTerminalRestored) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("OA 0,5,5,20,5,1,15,1,14,0,0\nLAC 1,Press Ctrl-C\nP 30\n");
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  EXPECT_TRUE(shows(pane, read_page(show.dumps + "/0001.bin"), 0, 0));
  pane.keys("C-c");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "130\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  EXPECT_EQ(pane.format("#{keypad_cursor_flag}"), "0");
  // The terminal's modes are the shell's again: canonical input with echo.
  pane.run("stty -a | tr ' ' '\\n' | grep -x -e icanon -e echo -e isig | tr '\\n' ' ' >" +
           show.dir + "/stty; echo >>" + show.dir + "/stty");
  EXPECT_EQ(wait_for_file(show.dir + "/stty"), "isig icanon echo \n");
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
  ASSERT_TRUE(TmuxPane::wait_for(
      [&] { return pane.text().find("INSTALLER * RUNNING") != std::string::npos; }))
      << pane.text();
  EXPECT_EQ(pane.format("#{alternate_on}"), "0") << "the installer has the normal screen";
  EXPECT_EQ(pane.format("#{cursor_flag}"), "1");
  pane.run("ok");
  EXPECT_EQ(wait_for_file(show.dir + "/answer"), "ok\n");
  EXPECT_TRUE(shows(pane, read_page(show.dumps + "/0001.bin"), 0, 0));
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
  EXPECT_TRUE(shows(pane, first, 0, 0));
  pane.keys("C-z");
  ASSERT_TRUE(TmuxPane::wait_for([&] {
    return pane.format("#{alternate_on}") == "0" && pane.text().find("Stopped") != std::string::npos;
  })) << pane.text();
  pane.run("clear; fg");
  EXPECT_TRUE(shows(pane, first, 0, 0)) << "repainted after fg";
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
  EXPECT_TRUE(shows(pane, first, 0, 0));
  pane.resize(110, 35);
  EXPECT_TRUE(shows(pane, first, 5, 15)) << "centred in 110x35";
  pane.resize(80, 25);
  EXPECT_TRUE(shows(pane, first, 0, 0)) << "back at 80x25";
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
}

// A termination or crash signal while the show runs gives the terminal back.
class TerminalSignals : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignals, RestoreTheTerminalAndEndWithTheSignal) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("OA 0,5,5,20,5,1,15,1,14,0,0\nP 30\n");
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  EXPECT_TRUE(shows(pane, read_page(show.dumps + "/0001.bin"), 0, 0));
  const int pid = pane.foreground_pid();
  ASSERT_GT(pid, 0);
  kill(pid, GetParam());
  int status = 128 + GetParam();
#ifdef __SANITIZE_ADDRESS__
  // The crash goes on to AddressSanitizer's handler, whose report ends the program with 1.
  if (GetParam() == SIGSEGV) status = 1;
#endif
  EXPECT_EQ(wait_for_file(show.dir + "/status"), std::to_string(status) + "\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  EXPECT_EQ(pane.format("#{keypad_cursor_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(E2e, TerminalSignals, ::testing::Values(SIGTERM, SIGHUP, SIGSEGV),
                         [](const auto& p) { return std::string(sigabbrev_np(p.param)); });

TEST(TerminalPlay, ABadHandleReportStaysVisibleAfterTheTerminalIsRestored) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare("OA 0,5,5,20,5,1,15,1,14,0,0\nP 1\nOB 9,5,5,20,5,1,15,1,14,0,0\n", 1);
  TmuxPane pane(80, 25);
  pane.run(command_for(show));
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "1\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  EXPECT_NE(pane.text().find("wns_savres called with a bad handle!!"), std::string::npos)
      << pane.text();
}
