// What saves typing: the show's directory as a plain word, -q for a run without notes, and "-"
// for standard input in --convert-to.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/run_winshow.h"

TEST(Conveniences, AWordThatIsNoOptionIsTheShowsDirectory) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "OA 0,5,5,20,3,1,15,1,14,0,0\nLAC 1,Here\nP 1\n");
  const RunResult plain = run_winshow({"--headless", dir, "--dump", dir + "/a"});
  const RunResult with_c = run_winshow({"--headless", "-C", dir, "--dump", dir + "/b"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(with_c.status, 0) << with_c.err;
  EXPECT_EQ(read_file(dir + "/a/0001.bin"), read_file(dir + "/b/0001.bin"));
  EXPECT_EQ(read_file(dir + "/a/0001.bin").size(), 4000u);
  // A word that is no directory is said to be none, as -C's would be.
  const RunResult missing = run_winshow({"--headless", dir + "/nothing"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("no directory"), std::string::npos) << missing.err;
}

TEST(Conveniences, QuietLeavesOutTheNotesButNotTheStatus) {
  const std::string dir = make_temp_dir();
  // A "*" without an installer, and a show that starts from a pause it never reaches.
  write_file(dir + "/install.win", "*\nP 1\n");
  const RunResult noisy = run_winshow({"--headless", dir});
  EXPECT_EQ(noisy.status, 0);
  EXPECT_NE(noisy.err.find("no install.exe"), std::string::npos) << noisy.err;
  for (const char* quiet : {"-q", "--quiet"}) {
    const RunResult r = run_winshow({"--headless", quiet, dir, "--from-pause", "3"});
    EXPECT_EQ(r.status, 4) << quiet << ": pause 3 never came, nothing was shown";
    EXPECT_EQ(r.err, "") << quiet;
  }
  // A bad window handle still ends with its status and report.
  write_file(dir + "/install.win", "CA\n");
  const RunResult bad = run_winshow({"--headless", "-q", dir});
  const RunResult bad_noisy = run_winshow({"--headless", dir});
  EXPECT_EQ(bad.status, bad_noisy.status);
  EXPECT_EQ(bad.out, bad_noisy.out);
}

TEST(Conveniences, ConvertToReadsStandardInputForADash) {
  const std::string dir = make_temp_dir();
  std::string cp437 = "B \xB1,1,7\nLAC 1,\x01\x02 caf\x82\n";
  write_file(dir + "/install.win", cp437);
  const RunResult from_file = run_winshow({"--convert-to", "utf-8", dir + "/install.win"});
  ASSERT_EQ(from_file.status, 0) << from_file.err;
  const int raw = std::system((std::string(WINSHOW_BINARY) + " --convert-to utf-8 - <" + dir +
                               "/install.win >" + dir + "/out.txt 2>" + dir + "/err.txt")
                                  .c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << read_file(dir + "/err.txt");
  EXPECT_EQ(read_file(dir + "/out.txt"), from_file.out);
  // And back, from standard input too: every byte as it was.
  const int back = std::system((std::string(WINSHOW_BINARY) + " --convert-to cp437 - <" + dir +
                                "/out.txt >" + dir + "/back.win")
                                   .c_str());
  ASSERT_TRUE(WIFEXITED(back) && WEXITSTATUS(back) == 0);
  EXPECT_EQ(read_file(dir + "/back.win"), cp437);
}
