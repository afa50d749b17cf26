// Keys typed at a real terminal (tmux), on several terminal types: every key that is not a lone
// Escape ends only the pause it is pressed in, and a lone Escape ends the show.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_pane.h"
#include "support/run_winshow.h"

namespace {
// One key as tmux sends it: tmux key names ("Home", "C-Up") or "-H" with hex bytes; several
// parts are sent GAP_MS apart.
struct Key {
  const char* what;
  std::vector<std::string> parts;
  int gap_ms = 0;
};

struct KeyCase {
  const char* term;
  std::vector<Key> keys;
  const char* env = "";  // more of winshow's environment
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << "TERM=" << c.term << " " << c.env; }

// A show of one pause for each key and one more: pause N shows "Pause N".
std::string pauses_script(size_t count) {
  std::string s = "OA 0,5,5,30,5,1,15,1,14,0,0\n";
  for (size_t i = 1; i <= count; ++i) s += "LAC 2,Pause " + std::to_string(i) + "  \nP 30\n";
  return s;
}
}  // namespace

class TerminalKeyTypes : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeyTypes, EveryKeyButEscapeEndsOnlyThePause) {
  if (TmuxPane::missing())
    GTEST_SKIP() << "tmux is not installed, so there is no terminal to type at";
  const KeyCase& c = GetParam();
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", pauses_script(c.keys.size() + 1));
  TmuxPane pane(80, 25);
  pane.run(std::string("TERM=") + c.term + " " + c.env + " " + WINSHOW_BINARY + " -C " + dir +
           " 2>" + dir + "/err; echo $? >" + dir + "/status");
  ASSERT_TRUE(pane.wait_for_text("Pause 1 ")) << pane.text();
  for (size_t i = 0; i < c.keys.size(); ++i) {
    const Key& k = c.keys[i];
    for (size_t p = 0; p < k.parts.size(); ++p) {
      if (p > 0) std::this_thread::sleep_for(std::chrono::milliseconds(k.gap_ms));
      pane.keys(k.parts[p]);
    }
    const std::string next = "Pause " + std::to_string(i + 2) + " ";
    ASSERT_TRUE(pane.wait_for_text(next))
        << k.what << " on " << c.term << " did not end pause " << i + 1 << ":\n"
        << pane.text();
    EXPECT_EQ(read_file(dir + "/status"), "") << k.what << " on " << c.term << " ended the show";
  }
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(dir + "/status"), "0\n") << "a lone Escape ends the show";
  EXPECT_EQ(read_file(dir + "/err"), "");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, TerminalKeyTypes,
    ::testing::Values(
        KeyCase{
            "xterm-256color",
            {{"Alt-a", {"M-a"}},
             {"Alt-x as bytes", {"-H 1b 78"}},
             {"Home", {"Home"}},
             {"End", {"End"}},
             {"Ctrl-Up", {"C-Up"}},
             {"Shift-Left", {"S-Left"}},
             {"Alt-Right", {"M-Right"}},
             {"Ctrl-F5", {"C-F5"}},
             {"Shift-F3", {"S-F3"}},
             {"F1", {"F1"}},
             {"an arrow in pieces 30 ms apart", {"-H 1b", "-H 5b", "-H 41"}, 30},
             {"an application-mode arrow in pieces 30 ms apart", {"-H 1b", "-H 4f", "-H 42"}, 30},
             {"an unknown sequence", {"-H 1b 5b 39 39 7e"}},
             {"Ctrl-backslash", {"-H 1c"}}}},
        KeyCase{"screen",
                {{"Home", {"Home"}},
                 {"Ctrl-Up", {"C-Up"}},
                 {"Alt-Left", {"M-Left"}},
                 {"Shift-Down", {"S-Down"}},
                 {"F5", {"F5"}},
                 {"Alt-1", {"M-1"}}}},
        KeyCase{"linux",
                {{"F1", {"F1"}},
                 {"F5", {"F5"}},
                 {"Home", {"Home"}},
                 {"Ctrl-Left", {"C-Left"}},
                 {"Shift-Up", {"S-Up"}},
                 {"Alt-q", {"M-q"}},
                 {"an arrow in pieces 30 ms apart", {"-H 1b", "-H 5b", "-H 44"}, 30}}},
        // A longer escape delay from the environment lets slower pieces make one key.
        KeyCase{"xterm-256color",
                {{"an arrow in pieces 400 ms apart", {"-H 1b", "-H 5b", "-H 41"}, 400}},
                "ESCDELAY=1500"}),
    [](const auto& p) {
      std::string name = std::string(p.param.term) + (*p.param.env ? "_escdelay" : "");
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });
