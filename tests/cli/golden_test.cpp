// Golden shows: every folder under tests/golden/shows/ that holds an install.win is played by
// the winshow binary, headless, on each of the four displays, and its dumps are compared with
// the reviewed ones in expected/<display>/.
//
// A show folder may also hold:
//   keys  the --keys LIST for the run (one line)
//   args  further options, separated by white space (e.g. --dos-memory 250)
// and any files the script needs (install.exe). The run's standard output is kept as
// stdout.txt next to the dumps, so a show that prints must print the expected text. The set of
// files must match too: a dump missing or one too many fails.
//
// tools/update-golden writes the expected folders from the current binary in the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace fs = std::filesystem;

namespace {
const char* const displays[] = {"ega", "cga", "mono", "bw"};

struct GoldenCase {
  std::string show;
  std::string display;
};

// Names the case in failure messages.
void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.show << "/" << c.display; }

std::vector<GoldenCase> all_cases() {
  std::vector<GoldenCase> cases;
  for (const std::string& s : golden_show_names())
    for (const char* d : displays) cases.push_back({s, d});
  return cases;
}

std::string list(const std::set<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += " " + n;
  return s.empty() ? " (none)" : s;
}

class GoldenShow : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenShow, DumpsMatchTheReviewedScreens) {
  const GoldenCase& c = GetParam();
  const fs::path folder = fs::path(golden_shows_dir()) / c.show;
  const fs::path expected = folder / "expected" / c.display;
  const std::string out = make_temp_dir() + "/dump";

  std::vector<std::string> args = {"--headless", "--display", c.display, "--dump", out,
                                   "-C", folder.string()};
  const std::string keys = trimmed(read_file((folder / "keys").string()));
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  std::istringstream extra(read_file((folder / "args").string()));
  for (std::string a; extra >> a;) args.push_back(a);

  RunResult r = run_winshow(args);
  ASSERT_NE(r.status, -1) << "winshow did not exit normally\n" << r.err;
  // A show that ends on a bad window handle says on standard error which line it was.
  EXPECT_EQ(r.err, golden_show_stderr(c.show, folder.string()));
  write_file(out + "/stdout.txt", r.out);

  const std::set<std::string> want = file_names_in(expected), got = file_names_in(out);
  ASSERT_FALSE(want.empty()) << "no expected files in " << expected << " (run tools/update-golden)";
  EXPECT_EQ(want, got) << "expected files:" << list(want) << "\nactual files:  " << list(got);

  for (const std::string& name : want) {
    if (!got.count(name)) continue;
    const std::string e = (expected / name).string(), a = out + "/" + name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".bin")
      EXPECT_TRUE(same_screen(read_page(e), read_page(a))) << c.show << "/" << c.display << "/" << name;
    else
      EXPECT_EQ(read_file(e), read_file(a)) << c.show << "/" << c.display << "/" << name;
  }
}

// The parameterised test runs nothing when no show is found, so the set of shows is checked on
// its own: every show folder has an install.win, and each of the four displays its reviewed
// pause dumps, exit dump and exit status.
TEST(GoldenShows, EveryShowHasReviewedDumpsForAllFourDisplays) {
  const std::vector<GoldenCase> cases = all_cases();
  ASSERT_FALSE(cases.empty()) << "no shows under " << golden_shows_dir();
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(golden_shows_dir(), ec)) {
    if (e.is_directory()) {
      EXPECT_TRUE(fs::exists(e.path() / "install.win")) << e.path() << " holds no install.win";
    }
  }
  for (const GoldenCase& c : cases) {
    const fs::path expected = fs::path(golden_shows_dir()) / c.show / "expected" / c.display;
    const std::set<std::string> names = file_names_in(expected);
    for (const char* needed : {"exit.bin", "exit.txt", "stdout.txt"})
      EXPECT_TRUE(names.count(needed)) << expected << " has no " << needed << ":" << list(names);
  }
}

INSTANTIATE_TEST_SUITE_P(Shows, GoldenShow, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& p) {
                           std::string name = p.param.show + "_" + p.param.display;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenShow);
}  // namespace
