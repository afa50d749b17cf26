// A headless run broken off by a signal (a supervisor's SIGINT, SIGTERM, SIGHUP, a real-time
// one) while its installer runs finishes what it was making: the GIF decodes with every screen
// shown until then, the cast replays to it, exit.png and the exit dump are that screen, exit.txt
// holds 128 + the signal, and winshow ends by the signal itself, its installer with it. One that
// comes while the outputs draw the blink of a long pause ends the run within moments, the pause
// the last one or not, every output whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/tmux_pane.h"
#include "support/cast_replay.h"
#include "support/observed_show.h"
#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
// Starts winshow with ARGS, its output to files of DIR; gives its pid.
pid_t start_winshow(const std::vector<std::string>& args, const std::string& dir) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(WINSHOW_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(WINSHOW_BINARY, argv.data());
    _exit(127);
  }
  return pid;
}

bool process_exists(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

// A test's name for the signal SIG: its abbreviation, or RTMIN and the offset from it.
std::string signal_name(int sig) {
  const char* name = sigabbrev_np(sig);
  return name ? name : "RTMIN" + std::to_string(sig - SIGRTMIN);
}
}  // namespace

class HeadlessBrokenOff : public ::testing::TestWithParam<int> {};

TEST_P(HeadlessBrokenOff, FinishesItsOutputsAndDumpsAndEndsByTheSignal) {
  const int sig = GetParam();
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win",
             "B \xb1,1,9\nOA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,first\nP 3\n"
             "OB 0,12,30,30,4,4,14,4,15,0,0\nLBL 1,2,second\nP 3\n*\nLAC 1,never\nP 3\n");
  // The installer says where it is and waits long; it leaves its pid for the test.
  write_file(dir + "/install.exe", "#!/bin/sh\necho $$ > " + dir + "/installer\nexec sleep 600\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  // The screens as shown before the installer, from the show without it.
  const std::string before = make_temp_dir();
  write_file(before + "/install.win", read_file(dir + "/install.win").substr(0, read_file(dir + "/install.win").find("*")));
  ASSERT_EQ(run_winshow({"--headless", "--dump", dir + "/plain", "-C", before}).status, 0);
  const Page second = read_page(dir + "/plain/0002.bin");
  const pid_t pid = start_winshow({"--headless", "-C", dir, "--record", dir + "/show.cast", "--gif",
                                   dir + "/show.gif", "--png", dir + "/pictures", "--dump", dir + "/dumps"},
                                  dir);
  ASSERT_NE(wait_for_file(dir + "/installer", 10.0), "") << "the installer never started";
  const pid_t installer = std::stoi(read_file(dir + "/installer"));
  kill(pid, sig);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
  EXPECT_EQ(read_file(dir + "/err"), "");
  EXPECT_TRUE(TmuxPane::wait_for([&] { return !process_exists(installer); }, 3.0))
      << "the installer outlived winshow";
  if (process_exists(installer)) kill(installer, SIGKILL);
  // The dumps and the pictures end on the screen shown when the signal came.
  EXPECT_EQ(read_file(dir + "/dumps/exit.txt"), std::to_string(128 + sig) + "\n");
  EXPECT_TRUE(same_screen(second, read_page(dir + "/dumps/exit.bin")));
  std::string error;
  const RgbPicture exit_png = read_png_file(dir + "/pictures/exit.png", error);
  ASSERT_EQ(error, "");
  EXPECT_TRUE(picture_shows(exit_png, second, 3, CursorSpot{}, test_font()));
  const DecodedGif gif = read_gif_file(dir + "/show.gif", error);
  ASSERT_EQ(error, "") << "the GIF does not decode";
  ASSERT_FALSE(gif.composed.empty());
  EXPECT_TRUE(picture_shows(*gif_at(gif, 0), read_page(dir + "/plain/0001.bin"), 3, CursorSpot{}, test_font()))
      << "the first screen";
  EXPECT_TRUE(picture_shows(gif.composed.back(), second, 3, CursorSpot{}, test_font())) << "the last";
  const ParsedCast cast = parse_cast(read_file(dir + "/show.cast"));
  ASSERT_EQ(cast.error, "");
  ASSERT_FALSE(cast.events.empty());
  if (replay_tools_present()) {
    CastPlayer player;
    EXPECT_EQ(player.replay_until(cast, cast.events.back().us, second, 3), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, HeadlessBrokenOff,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGSTKFLT, SIGRTMIN + 1),
                         [](const auto& p) { return signal_name(p.param); });

// A pause of 30000 seconds over a screen that blinks whole: the outputs draw its blink, a flip
// every quarter second, 120000 of them, long after the virtual clock skipped the pause.
struct LongBlinkCase {
  const char* name;
  const char* show;
};

void PrintTo(const LongBlinkCase& c, std::ostream* os) { *os << c.name; }

class HeadlessLongBlink : public ::testing::TestWithParam<LongBlinkCase> {};

TEST_P(HeadlessLongBlink, ASignalWhileItsBlinkIsDrawnEndsTheRunAtOnceWithWholeOutputs) {
  // Before: the signal waited until the whole pause was drawn (minutes, hundreds of MB), and
  // during the last pause it was lost: status 0.
  const LongBlinkCase c = GetParam();
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", c.show);
  const std::string out = dir + "/out";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const pid_t pid = start_winshow({"--headless", "-C", dir, "--record", out + "/show.cast", "--gif",
                                   out + "/show.gif", "--png", out + "/pictures", "--dump", dir + "/dumps"},
                                  dir);
  const bool began = TmuxPane::wait_for([&] { return !read_file(dir + "/dumps/0001.bin").empty(); }, 10.0);
  ASSERT_TRUE(began) << "the long pause never began";
  TmuxPane::wait_for([] { return false; }, 0.3);  // its blink is being drawn now
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  const bool ended = TmuxPane::wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10.0);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  ASSERT_TRUE(ended) << "still drawing the pause 10 s after SIGTERM";
  EXPECT_LT(took, 2.0) << "the signal waited for the pause's blink to be drawn";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(read_file(dir + "/err"), "");
  EXPECT_EQ(read_file(dir + "/dumps/exit.txt"), "143\n");
  // Every output is whole, and no temporary is left beside them.
  for (const std::string& name : file_names_in(out)) EXPECT_NE(name[0], '.') << name << " left";
  std::string error;
  const DecodedGif gif = read_gif_file(out + "/show.gif", error, false);
  ASSERT_EQ(error, "") << "the GIF does not decode";
  EXPECT_GT(gif.frames.size(), 2u) << "the blink was not drawn";
  const Page blinking = read_page(dir + "/dumps/0001.bin");
  ASSERT_EQ(gif.composed.size(), 1u);
  EXPECT_TRUE(picture_shows(gif.composed.back(), blinking, 3, CursorSpot{}, test_font(), true) ||
              picture_shows(gif.composed.back(), blinking, 3, CursorSpot{}, test_font(), false))
      << "the GIF ends elsewhere than in the pause";
  const std::string cast_text = read_file(out + "/show.cast");
  ASSERT_FALSE(cast_text.empty());
  EXPECT_EQ(cast_text.back(), '\n') << "the cast's last line is cut";
  const ParsedCast cast = parse_cast(cast_text);
  EXPECT_EQ(cast.error, "");
  EXPECT_GT(cast.events.size(), 2u);
  read_png_file(out + "/pictures/0001.png", error);
  EXPECT_EQ(error, "");
  read_png_file(out + "/pictures/exit.png", error);
  EXPECT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HeadlessLongBlink,
    ::testing::Values(LongBlinkCase{"the_last_pause", "B \xb1,9,14\nP 30000\n"},
                      LongBlinkCase{"a_pause_before_others", "B \xb1,9,14\nP 30000\nB #,1,14\nP 1\n"}),
    [](const auto& p) { return std::string(p.param.name); });
