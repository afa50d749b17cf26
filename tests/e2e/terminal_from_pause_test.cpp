// --from-pause and --step in a real terminal (tmux): the first screen shown is pause N's, the
// headless dump of the same pause, though every earlier pause is 30 seconds long; with --step a
// pause that would not wait stays until a key comes; a show that ends before pause N leaves the
// terminal untouched and says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/tmux_pane.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
#define SKIP_WITHOUT_TMUX() \
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed, so there is no terminal to play in"

struct Show {
  std::string dir;
  std::string dumps;
};

// Writes SCRIPT to a fresh directory and plays it headless with dumps.
Show prepare(const std::string& script) {
  Show show{make_temp_dir(), ""};
  show.dumps = show.dir + "/dumps";
  write_file(show.dir + "/install.win", script);
  const RunResult r = run_winshow({"--headless", "--dump", show.dumps, "-C", show.dir});
  EXPECT_EQ(r.status, 0) << r.err;
  return show;
}

std::string command_for(const Show& show, const std::string& args) {
  return std::string(WINSHOW_BINARY) + " -C " + show.dir + " " + args + " 2>" + show.dir +
         "/err; echo $? >" + show.dir + "/status";
}

// The shell's prompt after the command line (which may wrap, even inside a word).
bool prompt_is_back(TmuxPane& pane) {
  std::string text = pane.text();
  std::erase(text, '\n');
  const size_t command = text.find("/status");
  return pane.format("#{alternate_on}") == "0" && command != std::string::npos &&
         text.find("PROMPT$", command) != std::string::npos;
}

// Three screens, each at a pause of COUNT seconds.
std::string three_pauses(int count) {
  const std::string p = "P " + std::to_string(count) + "\n";
  return "OA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,first\n" + p + "WA\nLAC 2,second\n" + p +
         "WA\nLAC 3,third\n" + p;
}
}  // namespace

TEST(TerminalFromPause, TheFirstScreenShownIsThatOfPauseN) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare(three_pauses(30));
  TmuxPane pane(80, 25);
  pane.run(command_for(show, "--from-pause 3"));
  // The two 30-second pauses before it end at once.
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0003.bin")));
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  EXPECT_EQ(read_file(show.dir + "/err"), "");
}

TEST(TerminalFromPause, AShowThatEndsBeforePauseNShowsNothing) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare(three_pauses(30));
  TmuxPane pane(80, 25);
  pane.run(command_for(show, "--from-pause 4"));
  EXPECT_EQ(wait_for_file(show.dir + "/status", 10.0), "4\n") << "a failure of its own";
  EXPECT_EQ(read_file(show.dir + "/err"),
            "winshow: the show ended after pause 3, before pause 4: nothing was shown\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
}

TEST(TerminalStep, EveryPauseWaitsForAKeyWhateverItsLength) {
  SKIP_WITHOUT_TMUX();
  // Pauses of 0 seconds: without --step the show would flash by.
  const Show show = prepare(three_pauses(0));
  TmuxPane pane(80, 25);
  pane.run(command_for(show, "--step"));
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0001.bin")));
  EXPECT_GT(pane.foreground_pid(), 0) << "the show waits at its first pause";
  pane.keys("x");
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0002.bin")));
  pane.keys("Enter");
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0003.bin")));
  EXPECT_GT(pane.foreground_pid(), 0);
  pane.keys("Escape");  // Escape still ends the show
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
}

TEST(TerminalStep, StepsFromAChosenPause) {
  SKIP_WITHOUT_TMUX();
  const Show show = prepare(three_pauses(0));
  TmuxPane pane(80, 25);
  pane.run(command_for(show, "--from-pause 2 --step"));
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0002.bin")));
  pane.keys("x");
  EXPECT_TRUE(pane_shows(pane, read_page(show.dumps + "/0003.bin")));
  pane.keys("x");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return prompt_is_back(pane); })) << pane.text();
  EXPECT_EQ(read_file(show.dir + "/err"), "");
}

// What comes before the first shown pause is drawn unseen, so it runs at full speed: on CGA, where
// every copy waits for the retrace, the demo's drawing up to its third pause takes its PC about
// 9 seconds (the headless clock's time there), and its third screen is in the terminal in a
// fraction of that.
TEST(TerminalFromPause, WhatComesBeforeRunsAtFullSpeedOnCga) {
  SKIP_WITHOUT_TMUX();
  const std::string demo = std::string(WINSHOW_SOURCE_DIR) + "/examples/demo";
  const Show show{make_temp_dir(), ""};
  // The screen of pause 3, and the time the PC takes to get there: the cast of a run whose
  // pauses are ended at once by keys, Escape at the third, ends as pause 3 begins.
  const RunResult headless = run_winshow({"--headless", "--display", "cga", "-C", demo, "--dump",
                                          show.dir + "/dumps", "--keys", "1=x,2=x,3=Esc", "--record",
                                          show.dir + "/until.cast"});
  ASSERT_EQ(headless.status, 0) << headless.err;
  const std::string cast = read_file(show.dir + "/until.cast");
  const size_t last = cast.rfind("\n[", cast.size() - 2);
  ASSERT_NE(last, std::string::npos);
  const double drawn_s = std::stod(cast.substr(last + 2));
  ASSERT_GT(drawn_s, 4.0) << "the drawing up to pause 3 is long on CGA";

  TmuxPane pane(80, 25);
  const auto start = std::chrono::steady_clock::now();
  pane.run(std::string(WINSHOW_BINARY) + " -C " + demo + " --display cga --from-pause 3 2>" + show.dir +
           "/err; echo $? >" + show.dir + "/status");
  EXPECT_TRUE(pane_shows(pane, read_page(show.dir + "/dumps/0003.bin")));
  const double shown_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(shown_s, drawn_s / 3) << "pause 3 shown after " << shown_s << " s; drawn in real time it takes " << drawn_s << " s";
  pane.keys("Escape");
  EXPECT_EQ(wait_for_file(show.dir + "/status"), "0\n");
  EXPECT_EQ(read_file(show.dir + "/err"), "");
}
