// The player's frame as a user meets it: finding the script, the empty and the missing show,
// and the end of the show.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "host/text_page.h"
#include "platform/video_bios.h"
#include "player/commands.h"
#include "player/player.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

namespace {
// A page that no start-up or clear could produce: a pattern of characters and attributes, with
// 9Eh (blinking yellow on blue) under the cursor at (0, 0).
Page distinctive_page() {
  Page p(text_page::page_bytes);
  // The characters repeat after 26 cells and the attributes after 111, so a pair comes back only
  // after 2886 cells, more than a page holds. No two cells are alike, and shifted or misplaced
  // content is noticed.
  for (int i = 0; i < text_page::cells; ++i) {
    p[2 * i] = uint8_t('A' + i % 26);
    p[2 * i + 1] = uint8_t(0x10 + i % 0x6F);
  }
  // '@' is outside A..Z, and 9Eh is the only attribute with the blink bit, as the others end at
  // 7Eh.
  p[0] = '@';
  p[1] = 0x9E;
  return p;
}

struct Show {
  RunResult result;
  std::string out;
};

// Plays SCRIPT (unless it is null: no install.win) in a fresh directory, starting from
// distinctive_page(), with dumps in OUT.
Show play(const char* script, size_t size = std::string::npos) {
  Show s;
  std::string dir = make_temp_dir();
  // Without a size the script is measured as a C string; a script with a byte 0 in it needs its
  // size given, or it would be cut there.
  if (script) write_file(dir + "/install.win", std::string(script, size == std::string::npos
                                                                       ? std::strlen(script)
                                                                       : size));
  const Page screen = distinctive_page();
  write_file(dir + "/screen.bin", std::string(screen.begin(), screen.end()));
  s.out = dir + "/out";
  s.result = run_winshow(
      {"--headless", "--screen", dir + "/screen.bin", "--dump", s.out, "-C", dir});
  return s;
}
}  // namespace

TEST(HeadlessContract, PausesGiveNumberedDumpsAndAnExitDump) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\nP 1\nP 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  for (const char* name : {"0001.bin", "0002.bin", "0003.bin", "exit.bin"})
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/" + name))) << name;
  // An empty string here stands for a file that was not written: three pauses give no fourth dump.
  EXPECT_EQ(read_file(dir + "/out/0004.bin"), "");
  EXPECT_EQ(read_file(dir + "/out/exit.txt"), "0\n");
}

TEST(PlayerFrame, AMissingScriptLeavesTheScreenAndIsToldOnStandardError) {
  Show s = play(nullptr);
  EXPECT_EQ(s.result.status, 0);
  EXPECT_EQ(s.result.out, "");
  // The message holds the canonical path, so the expected one is resolved the same way, in case
  // the temporary directory is reached through a symbolic link.
  EXPECT_EQ(s.result.err, "winshow: no install.win in " +
                              std::filesystem::canonical(std::filesystem::path(s.out).parent_path()).string() +
                              " (any case of the name was looked for)\n");
  // The 9Eh cell is still there, so not even the final clear ran.
  EXPECT_TRUE(same_screen(distinctive_page(), read_page(s.out + "/exit.bin")));
  EXPECT_EQ(read_file(s.out + "/exit.txt"), "0\n");
  EXPECT_EQ(read_file(s.out + "/0001.bin"), "");
}

TEST(PlayerFrame, AnEmptyScriptClearsTheScreenInTheStartUpAttribute) {
  // 9Eh under the cursor at start, blink bit removed: 1Eh.
  struct Case {
    // Sizes are explicit because strlen would take the script that begins with byte 0 as empty and
    // never test its other four bytes.
    const char* script;
    size_t size;
    const char* what;
  } cases[] = {
      {"", 0, "no bytes"},
      {"\x1A" "P 1\n", 5, "byte 26 first"},
      {"\0P 1\n", 5, "byte 0 first"},
      {"\r\r", 2, "carriage returns only"},
      {"\n\nX\n 1\n9\n", 9, "lines that are no commands"},
  };
  for (const Case& c : cases) {
    Show s = play(c.script, c.size);
    EXPECT_EQ(s.result.status, 0) << c.what << ": " << s.result.err;
    EXPECT_EQ(s.result.out, "") << c.what;
    EXPECT_TRUE(same_screen(blank_page(0x1E), read_page(s.out + "/exit.bin"))) << c.what;
    EXPECT_EQ(read_file(s.out + "/exit.txt"), "0\n") << c.what;
  }
}

TEST(PlayerFrame, TheScriptIsFoundWithoutRegardToCase) {
  std::string dir = make_temp_dir();
  write_file(dir + "/INSTALL.WIN", "P 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  // The exit status proves little, since a missing script also ends with 0. The dump shows that
  // the pause in the script ran.
  EXPECT_NE(read_file(dir + "/out/0001.bin"), "");
}

TEST(PlayerFrame, TheShowEndsWithWindowsClosedAndTheScreenCleared) {
  std::string dir = make_temp_dir();
  // The script opens two windows and closes neither, which leaves that to the end of the show.
  write_file(dir + "/install.win",
             "OA 0,2,5,10,3,1,14,4,15,0,0\nOK 0,10,20,10,3,2,15,4,15,0,0\nP 0\n");
  // The player runs inside the test process here, not through run_winshow(), so that its window
  // slots and cursor can be examined after it returns.
  TestPc pc({.screen = distinctive_page(), .host = {.drive = open_directory_drive(dir)}});
  player_main();
  for (Window* w : window_slots) EXPECT_EQ(w, nullptr);
  EXPECT_TRUE(same_screen(blank_page(0x1E), pc.page0()));
  EXPECT_EQ(get_cursor(0).row, 0);
  EXPECT_EQ(get_cursor(0).col, 0);
}
