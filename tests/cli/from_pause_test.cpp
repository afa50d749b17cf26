// --from-pause N: a run that starts showing at pause N dumps exactly what a full run dumps from
// pause N on, under the same names, and ends the same way; the options that go with it are
// checked on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_winshow.h"

namespace fs = std::filesystem;

namespace {
struct ShowRun {
  RunResult result;
  std::map<std::string, std::string> dumps;
};

// Plays golden show SHOW headless on DISPLAY with its keys and options, and EXTRA.
ShowRun play(const std::string& show, const std::string& display, const std::vector<std::string>& extra) {
  const fs::path folder = fs::path(golden_shows_dir()) / show;
  const std::string out = make_temp_dir() + "/dump";
  std::vector<std::string> args = {"--headless", "--display", display, "--dump", out, "-C", folder.string()};
  const std::string keys = trimmed(read_file((folder / "keys").string()));
  if (!keys.empty()) args.insert(args.end(), {"--keys", keys});
  std::istringstream more(read_file((folder / "args").string()));
  for (std::string a; more >> a;) args.push_back(a);
  args.insert(args.end(), extra.begin(), extra.end());
  ShowRun r{run_winshow(args), {}};
  r.dumps = files_in(out);
  return r;
}

std::string names(const std::map<std::string, std::string>& files) {
  std::string s;
  for (const auto& [name, content] : files) s += " " + name;
  return s;
}

TEST(FromPause, GivesExactlyTheLaterDumpsOfAFullRunOnEveryGoldenShow) {
  const std::vector<std::string> shows = golden_show_names();
  ASSERT_FALSE(shows.empty());
  for (const std::string& show : shows) {
    for (const char* display : {"ega", "cga", "mono", "bw"}) {
      const ShowRun full = play(show, display, {});
      ASSERT_NE(full.result.status, -1) << show;
      int pauses = 0;
      while (full.dumps.count(std::string(4 - std::to_string(pauses + 1).size(), '0') +
                              std::to_string(pauses + 1) + ".bin"))
        ++pauses;
      ASSERT_GT(pauses, 0) << show;
      // From every pause, from the one after the last, and from further on.
      for (int n = 1; n <= pauses + 2; ++n) {
        const ShowRun from = play(show, display, {"--from-pause", std::to_string(n)});
        std::map<std::string, std::string> expected;
        for (const auto& [name, content] : full.dumps)
          if (!std::isdigit(static_cast<unsigned char>(name[0])) || std::stoi(name.substr(0, 4)) >= n)
            expected[name] = content;
        EXPECT_EQ(names(from.dumps), names(expected)) << show << "/" << display << " from pause " << n;
        EXPECT_TRUE(from.dumps == expected) << show << "/" << display << " from pause " << n
                                            << ": a dump differs from the full run's";
        // Past the last pause nothing was shown: a failure of its own, status 4.
        EXPECT_EQ(from.result.status, n > pauses ? 4 : full.result.status) << show << " from pause " << n;
        EXPECT_EQ(from.result.out, full.result.out) << show << " from pause " << n;
        const std::string note = (n > pauses ? "winshow: the show ended after pause " + std::to_string(pauses) +
                                                   ", before pause " + std::to_string(n) + ": nothing was shown\n"
                                             : "") +
                                 golden_show_stderr(show, (fs::path(golden_shows_dir()) / show).string());
        EXPECT_EQ(from.result.err, note) << show << " from pause " << n;
      }
    }
  }
}

TEST(FromPause, BadValuesAndStepWithoutATerminalAreRefused) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", "P 0\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--from-pause", "0"}, {"--from-pause", "x"}, {"--from-pause", "-1"},
        {"--from-pause"}, {"--step"}}) {
    std::vector<std::string> all = {"--headless", "-C", dir};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = run_winshow(all);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.err.rfind("winshow: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Help, NamesCheckFromPauseAndStep) {
  const RunResult r = run_winshow({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--check", "--from-pause N", "--step"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}
}  // namespace
