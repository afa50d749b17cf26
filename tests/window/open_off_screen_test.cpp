// Opening a window whose top-left cell lies off the screen: the bad-handle report naming
// "wns_savres", with nothing taken from the heap before it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/run_winshow.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/open_close.h"

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_space_can_be_limited = false;  // the sanitizer needs its own mappings
#else
constexpr bool address_space_can_be_limited = true;
#endif

// Caps the address space of this (death-test) process at 1 GB, so that a save buffer of
// gigabytes cannot be had: an open that tried to take one would come back with null instead
// of ending the program with the report.
void limit_address_space() {
  if (!address_space_can_be_limited) return;
  rlimit limit{1ul << 30, 1ul << 30};
  setrlimit(RLIMIT_AS, &limit);
}
}  // namespace

TEST(OpenOffScreenDeathTest, FarOffTheScreenEndsTheProgramBeforeTheSaveBufferIsTaken) {
  // Row and col -32768 with a text area of 32767 by 32767 pass the fit test (-32768 + 32767 +
  // border <= 25 and <= 80); the save buffer would be (32767 + border)^2 x 2 bytes, about 2 GB.
  const int kinds[] = {1000, 0, 800, 500, 3};
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (int kind : kinds) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    EXPECT_EXIT(
        {
          TestPc pc;
          limit_address_space();
          std::fflush(stdout);
          dup2(STDERR_FILENO, STDOUT_FILENO);  // the report, where the death test sees it
          wn_create(kind, -32768, -32768, 32767, 32767, 0x1E, 0x1F, 0, 0);
          std::exit(3);  // the open came back instead of ending the program
        },
        testing::ExitedWithCode(1), "wns_savres called with a bad handle!!\n");
  }
}

TEST(OpenOffScreen, OffTheScreenOrBadPageIsReportedUnderWnsSavresOnAPlainScreen) {
  const char* scripts[] = {
      "OA 1000,-32768,-32768,32767,32767,1,14,1,15,0,0\n",  // far above and left
      "OA 0,-1,10,20,5,1,14,1,15,0,0\n",                    // one row above the screen
      "OA 500,3,-1,20,5,1,14,1,15,0,0\n",                   // one column left of it
      "OA 7,3,10,20,5,1,14,1,15,0,0\n",                     // page 7
  };
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    const std::string dir = make_temp_dir();
    write_file(dir + "/install.win", script);
    // A screen that is not blank, so that the report's blanking shows.
    Page start = blank_page(0x1E);
    put_text(start, 12, 30, "before the show", 0x4F);
    write_file(dir + "/start.bin", std::string(start.begin(), start.end()));
    RunResult r = run_winshow({"--headless", "-C", dir, "--screen", dir + "/start.bin", "--dump",
                               dir + "/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "wns_savres called with a bad handle!!\n");
    EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/exit.bin")));
  }
}
