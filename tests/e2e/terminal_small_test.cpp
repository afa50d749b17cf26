// A terminal too small for the 80x25 screen: before anything of the show is lost, the person is
// told what would not be seen and chooses to make the terminal larger, to play it cut, or to quit.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/cast_replay.h"
#include "support/run_winshow.h"
#include "support/tmux_pane.h"
#include "support/screen_compare.h"

namespace {
enum class Answer { play_cut, quit, escape, ctrl_c, enlarge };

struct SmallCase {
  int cols, rows;
  Answer answer;
  const char* lost;  // the sentence that says what would not be seen
  const char* fit;   // what the report after a show played cut says did not fit
};

// TEXT with each run of blanks and line ends as one blank: the prompt's sentences, wherever
// the terminal's width breaks them.
std::string flowed(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n';
    if (!blank) out += c;
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  return out;
}

void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.cols << "x" << c.rows; }

std::string case_name(const SmallCase& c) {
  static const char* const answers[] = {"PlayCut", "Quit", "Escape", "CtrlC", "Enlarge"};
  return std::to_string(c.cols) + "x" + std::to_string(c.rows) + answers[int(c.answer)];
}
}  // namespace

class TerminalTooSmall : public ::testing::TestWithParam<SmallCase> {};

TEST_P(TerminalTooSmall, AsksBeforeTheShowAndDoesWhatThePersonChooses) {
  if (TmuxPane::missing())
    GTEST_SKIP() << "tmux is not installed, so there is no terminal to play in";
  const SmallCase& c = GetParam();
  const std::string dir = make_temp_dir();
  // The bottom row holds the key help, as shows have it.
  write_file(dir + "/install.win",
             "OA 0,5,5,30,5,1,15,1,14,0,0\nLAC 2,Top window\nOB 1000,24,0,80,1,3,0,3,0,0,0\n"
             "LBL 0,1,Esc=Quit  Any other key=Continue\nP 30\n");
  const std::string dumps = dir + "/dumps";
  ASSERT_EQ(run_winshow({"--headless", "--dump", dumps, "-C", dir}).status, 0);
  const Page pause = read_page(dumps + "/0001.bin");

  TmuxPane pane(c.cols, c.rows);
  // Recorded too: however the person answers, the cast is whole.
  const std::string cast = dir + "/show.cast";
  pane.run(std::string(WINSHOW_BINARY) + " -C " + dir + " --record " + cast + " 2>" + dir +
           "/err; echo $? >" + dir + "/status");
  ASSERT_TRUE(TmuxPane::wait_for([&] { return flowed(pane.text()).find("or Q to quit.") != std::string::npos; }))
      << pane.text();
  const std::string prompt = flowed(pane.text());
  EXPECT_NE(prompt.find("terminal is " + std::to_string(c.cols) + " x " + std::to_string(c.rows)),
            std::string::npos)
      << prompt;
  EXPECT_NE(prompt.find(c.lost), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("Make the terminal larger to go on, or press Enter to play it cut, or Q to quit."),
            std::string::npos)
      << prompt;
  // Its lines are as wide as the terminal lets them be: at 80 columns the first sentence and
  // what would not be seen are one line.
  if (c.cols == 80) {
    const std::string first_line = pane.text().substr(0, pane.text().find('\n'));
    EXPECT_NE(first_line.find(std::string("terminal is 80 x 24. ") + c.lost), std::string::npos)
        << pane.text();
  }
  EXPECT_EQ(prompt.find("Top window"), std::string::npos) << "nothing of the show yet";
  EXPECT_EQ(read_file(dir + "/status"), "") << "the show waits for an answer";

  switch (c.answer) {
    case Answer::quit:
    case Answer::escape:
    case Answer::ctrl_c:
      pane.keys(c.answer == Answer::quit ? "q" : c.answer == Answer::escape ? "Escape" : "C-c");
      if (c.answer == Answer::ctrl_c) {
        // The break stops the shell's list too (winshow ends by SIGINT): ask the shell.
        EXPECT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "0"; }));
        pane.run("echo $? >" + dir + "/status");
        EXPECT_EQ(wait_for_file(dir + "/status"), "130\n");
      } else {
        EXPECT_EQ(wait_for_file(dir + "/status"), "0\n");
      }
      EXPECT_TRUE(TmuxPane::wait_for([&] { return pane.format("#{alternate_on}") == "0"; }));
      // Nothing of the show was drawn, so nothing of it was lost.
      EXPECT_EQ(read_file(dir + "/err"), "");
      // Before: a quit with Q or Escape left no cast at all, with status 0.
      EXPECT_EQ(parse_cast(read_file(cast)).error, "") << "the cast is whole";
      return;
    case Answer::play_cut: {
      pane.keys("Enter");
      Page seen;
      const bool same = TmuxPane::wait_for([&] {
        seen = page_from_terminal(pane.screen(), pause, 0, 0);
        return seen == pause;
      });
      EXPECT_TRUE(same) << same_screen(pause, seen);
      break;
    }
    case Answer::enlarge: {
      pane.resize(80, 25);
      Page seen;
      const bool same = TmuxPane::wait_for([&] {
        seen = page_from_terminal(pane.screen(), pause, 0, 0);
        return seen == pause;
      });
      EXPECT_TRUE(same) << same_screen(pause, seen);
      EXPECT_TRUE(pane.wait_for_text("Esc=Quit")) << "the bottom row is seen";
      break;
    }
  }
  EXPECT_EQ(read_file(dir + "/status"), "") << "the show goes on at its pause";
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(dir + "/status"), "0\n");
  EXPECT_EQ(parse_cast(read_file(cast)).error, "") << "the cast is whole";
  const std::string err = read_file(dir + "/err");
  if (c.answer == Answer::enlarge) {
    EXPECT_EQ(err, "") << "every frame was drawn whole";
  } else {
    EXPECT_NE(err.find(std::string(c.fit) + " did not fit"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    E2e, TerminalTooSmall,
    ::testing::Values(SmallCase{80, 24, Answer::play_cut, "Row 25 would not be seen.", ": row 25"},
                      SmallCase{80, 24, Answer::enlarge, "Row 25 would not be seen.", ""},
                      SmallCase{80, 24, Answer::escape, "Row 25 would not be seen.", ""},
                      SmallCase{80, 24, Answer::ctrl_c, "Row 25 would not be seen.", ""},
                      SmallCase{40, 12, Answer::play_cut, "Rows 13 to 25 would not be seen.",
                                ": columns 41 to 80 and rows 13 to 25"},
                      SmallCase{40, 12, Answer::quit, "Columns 41 to 80 would not be seen.", ""}),
    [](const auto& p) { return case_name(p.param); });
