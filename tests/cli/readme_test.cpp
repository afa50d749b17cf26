// The README's example of each script command is a show that works: played line by line, every
// line but S, A, P and * changes the screen (a backdrop written as the table once gave it, with
// the fill character in column 1, drew nothing). Its picture of the demo is the one winshow
// draws by the command it gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/outputs/pictures.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
// The lines of the README's first ```win block.
std::vector<std::string> example_lines() {
  std::istringstream in(read_file(std::string(WINSHOW_SOURCE_DIR) + "/README.md"));
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line == "```win") inside = true;
    else if (inside && line == "```") break;
    else if (inside) lines.push_back(line);
  }
  return lines;
}
}  // namespace

TEST(Readme, EveryExampleCommandDoesWhatTheTableSays) {
  const std::vector<std::string> lines = example_lines();
  ASSERT_GE(lines.size(), 13u) << "no ```win block in README.md";
  // A pause after each line that is not one: dump N is the screen after line N.
  std::string script;
  std::set<char> commands;
  for (const std::string& line : lines) {
    script += line + "\n";
    if (line[0] != 'P') script += "P 0\n";
    commands.insert(line[0]);
  }
  EXPECT_EQ(commands, (std::set<char>{'O', 'C', 'W', 'B', 'S', 'L', 'T', 'A', 'H', 'V', 'M', 'P', '*'}))
      << "an example of each command";
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win", script);
  write_file(dir + "/install.exe", "#!/bin/sh\nexit 0\n");
  chmod((dir + "/install.exe").c_str(), 0755);
  RunResult r = run_winshow({"--headless", "--encoding", "utf-8", "--dump", dir + "/out", "-C", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "every character of the example has a CP437 code";
  Page before = blank_page(0x07);
  for (size_t i = 0; i < lines.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%04zu.bin", i + 1);
    const Page after = read_page(dir + "/out" + name);
    ASSERT_EQ(after.size(), 4000u) << lines[i];
    if (std::string("SAP*").find(lines[i][0]) == std::string::npos) {
      EXPECT_NE(after, before) << "'" << lines[i] << "' changed nothing:\n" << page_text(after);
    }
    before = after;
  }
  // The backdrop is the fill character of column 2 in the colours given: ▒ (B1h) in 17h.
  const Page first = read_page(dir + "/out/0001.bin");
  for (int cell = 0; cell < 2000; ++cell) {
    ASSERT_EQ(first[2 * cell], 0xB1) << "cell " << cell;
    ASSERT_EQ(first[2 * cell + 1], 0x17) << "cell " << cell;
  }
}

TEST(Readme, ThePictureOfTheDemoIsTheOneWinshowDrawsOfIt) {
  const std::string root = WINSHOW_SOURCE_DIR;
  const std::string readme = read_file(root + "/README.md");
  for (const char* needed : {"](doc/demo.png)", "`winshow --headless -C examples/demo --png pictures`",
                             "`cp pictures/0003.png doc/demo.png`"})
    EXPECT_NE(readme.find(needed), std::string::npos) << needed;
  const std::string dir = make_temp_dir();
  const RunResult r = run_winshow({"--headless", "-C", root + "/examples/demo", "--png", dir + "/pictures"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string error;
  const RgbPicture drawn = read_png_file(dir + "/pictures/0003.png", error);
  ASSERT_EQ(error, "");
  const RgbPicture committed = read_png_file(root + "/doc/demo.png", error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(picture_differences(drawn, committed), "") << "doc/demo.png is out of date";
}
