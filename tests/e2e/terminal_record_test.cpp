// --record with the terminal host, in a real terminal (tmux): while the show is on the screen its
// recording is written on the real clock, and the cast, replayed by asciinema in another pane,
// passes through every screen the terminal showed, in order, and ends on the last one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tmux_pane.h"
#include "support/cast_replay.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

TEST(TerminalRecord, TheCastOfATerminalRunReplaysToEachScreenShown) {
  if (!replay_tools_present()) GTEST_SKIP() << "tmux or asciinema is not installed";
  // Three screens in colours of their own and a moved window; each pause waits for a key
  // (--step), so the test sees every screen before it goes on.
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win",
             "B \xb1,1,9\nOA 0,5,10,40,5,1,15,1,14,0,0\nLAC 1,first\nP 0\n"
             "OB 0,12,30,30,4,4,14,4,15,0,0\nLBL 1,2,second \xdb\xb2\xb1\xb0\nP 0\n"
             "MA 2,2\nAAW 1,15\nLAC 2,third\nP 0\n");
  const RunResult headless = run_winshow({"--headless", "--dump", dir + "/dumps", "-C", dir});
  ASSERT_EQ(headless.status, 0) << headless.err;
  std::vector<Page> screens;
  for (const char* name : {"0001.bin", "0002.bin", "0003.bin", "exit.bin"})
    screens.push_back(read_page(dir + "/dumps/" + name));

  const std::string cast_path = dir + "/show.cast";
  {
    TmuxPane pane(80, 25);
    pane.run(std::string(WINSHOW_BINARY) + " --step --record " + cast_path + " -C " + dir + " 2>" +
             dir + "/err; echo $? >" + dir + "/status");
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(pane_shows(pane, screens[size_t(k)])) << "pause " << k + 1;
      pane.keys("x");
    }
    EXPECT_EQ(wait_for_file(dir + "/status", 10.0), "0\n");
    EXPECT_EQ(read_file(dir + "/err"), "");
  }

  const ParsedCast cast = parse_cast(read_file(cast_path));
  ASSERT_EQ(cast.error, "");
  EXPECT_EQ(cast.width, 80);
  EXPECT_EQ(cast.height, 25);
  ASSERT_FALSE(cast.events.empty());
  // Replayed event by event, the screens come one after another.
  CastPlayer player;
  size_t next = 0;
  std::string last;
  for (size_t i = 0; i < cast.events.size(); ++i) {
    if (i + 1 < cast.events.size() && cast.events[i + 1].us == cast.events[i].us) continue;
    last = player.replay_until(cast, cast.events[i].us, screens.back(), 3);
    while (next < screens.size() &&
           terminal_differences(player.pane().screen(), screens[next], 3).empty())
      ++next;
  }
  EXPECT_EQ(next, screens.size()) << "the replay never showed screen " << next + 1 << " of 4";
  EXPECT_EQ(last, "") << "the replay's last screen";
}
