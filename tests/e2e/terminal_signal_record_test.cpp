// Recordings of a terminal show broken off by a signal — Ctrl-C typed, SIGTERM or SIGHUP from
// outside — are finished as at Escape: the GIF decodes with giflib and shows each screen that
// the terminal showed, in order, ending on the last one; the cast replays (asciinema in tmux) to
// each of them; exit.png is the last screen. The work is done after the signal's note, outside
// its handler, with the terminal already given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/tmux_pane.h"
#include "support/cast_replay.h"
#include "host/outputs/pc_font.h"
#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
struct BrokenOffCase {
  const char* name;
  int signal;       // sent with kill to winshow; 0: Ctrl-C typed at the terminal
  int status;       // what the shell reports
};

void PrintTo(const BrokenOffCase& c, std::ostream* os) { *os << c.name; }

class TerminalBrokenOff : public ::testing::TestWithParam<BrokenOffCase> {};

// The first child process of PID, or 0.
int child_of(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int child = 0;
  in >> child;
  return child;
}

// The first picture of GIF that shows SCREEN, from frame FROM on; -1 when none does.
int gif_frame_showing(const DecodedGif& gif, size_t from, const Page& screen, const PcFont& font) {
  for (size_t i = from; i < gif.composed.size(); ++i)
    if (picture_shows(gif.composed[i], screen, 3, CursorSpot{}, font)) return int(i);
  return -1;
}
}  // namespace

TEST_P(TerminalBrokenOff, TheRecordingsOfAShowBrokenOffAreWhole) {
  if (!replay_tools_present()) GTEST_SKIP() << "tmux or asciinema is not installed";
  PcFont font;
  std::string font_error;
  ASSERT_TRUE(load_pc_font(pc_font_path(), font, font_error)) << font_error;
  // Two screens, the second standing in a long pause when the signal comes.
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win",
             "B \xb1,1,9\nOA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,first\nP 4\n"
             "OB 0,12,30,30,4,4,14,4,15,0,0\nLBL 1,2,second \xdb\xb2\xb1\xb0\nP 600\n");
  const RunResult headless = run_winshow({"--headless", "--dump", dir + "/dumps", "-C", dir});
  ASSERT_EQ(headless.status, 0) << headless.err;
  const std::vector<Page> screens = {read_page(dir + "/dumps/0001.bin"),
                                     read_page(dir + "/dumps/0002.bin")};
  {
    TmuxPane pane(80, 25);
    // The subshell outlives a Ctrl-C (which ends the whole foreground job) to write the status;
    // winshow takes the typed Ctrl-C from the terminal itself, and ends by SIGINT.
    pane.run("(trap '' INT; " + std::string(WINSHOW_BINARY) + " --record " + dir + "/show.cast --gif " +
             dir + "/show.gif --png " + dir + "/pictures -C " + dir + " 2>" + dir +
             "/err; echo $? >" + dir + "/status)");
    ASSERT_TRUE(pane_shows(pane, screens[1])) << "the second screen";
    if (GetParam().signal == 0) {
      pane.keys("C-c");
    } else {
      const int winshow = child_of(pane.foreground_pid());  // the subshell's
      ASSERT_GT(winshow, 0);
      kill(winshow, GetParam().signal);
    }
    EXPECT_EQ(wait_for_file(dir + "/status", 10.0), std::to_string(GetParam().status) + "\n");
    EXPECT_EQ(read_file(dir + "/err"), "");
  }
  // The GIF: whole, and each screen in turn.
  std::string error;
  const DecodedGif gif = read_gif_file(dir + "/show.gif", error);
  ASSERT_EQ(error, "") << "the GIF does not decode";
  ASSERT_FALSE(gif.composed.empty());
  const int first = gif_frame_showing(gif, 0, screens[0], font);
  EXPECT_GE(first, 0) << "no frame shows the first screen";
  EXPECT_GE(gif_frame_showing(gif, size_t(std::max(first, 0)), screens[1], font), 0)
      << "no later frame shows the second screen";
  EXPECT_TRUE(picture_shows(gif.composed.back(), screens[1], 3, CursorSpot{}, font))
      << "the last frame";
  // The last screen as a picture too.
  const RgbPicture exit_png = read_png_file(dir + "/pictures/exit.png", error);
  ASSERT_EQ(error, "") << "no exit.png";
  EXPECT_TRUE(picture_shows(exit_png, screens[1], 3, CursorSpot{}, font));
  // The cast: whole, and replayed it shows the first screen and ends on the second.
  const ParsedCast cast = parse_cast(read_file(dir + "/show.cast"));
  ASSERT_EQ(cast.error, "");
  ASSERT_FALSE(cast.events.empty());
  // Replayed up to the first screen's pause (the second comes more than two seconds later), then whole.
  CastPlayer player;
  uint64_t first_until = 0;
  for (const CastEvent& e : cast.events)
    if (e.us < 2000000) first_until = e.us;
  EXPECT_EQ(player.replay_until(cast, first_until, screens[0], 3), "") << "the first screen";
  const std::string last = player.replay_until(cast, cast.events.back().us, screens[1], 3);
  EXPECT_EQ(last, "") << "the replay's last screen";
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalBrokenOff,
                         ::testing::Values(BrokenOffCase{"ctrl_c", 0, 130},
                                           BrokenOffCase{"sigterm", SIGTERM, 143},
                                           BrokenOffCase{"sighup", SIGHUP, 129}),
                         [](const auto& p) { return std::string(p.param.name); });
