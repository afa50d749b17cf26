// The player's frame as a user meets it: a script of pauses played headless with dumps.
#include <gtest/gtest.h>

#include "support/run_winshow.h"
#include "support/screen_compare.h"

TEST(HeadlessContract, PausesGiveNumberedDumpsAndAnExitDump) {
  std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\nP 1\nP 0\n");
  RunResult r = run_winshow({"--headless", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  for (const char* name : {"0001.bin", "0002.bin", "0003.bin", "exit.bin"})
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/" + name))) << name;
  EXPECT_EQ(read_file(dir + "/out/0004.bin"), "");
  EXPECT_EQ(read_file(dir + "/out/exit.txt"), "0\n");
}
