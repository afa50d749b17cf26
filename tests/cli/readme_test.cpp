// The README's shows work as it says: its first show is one the checker finds nothing in and that
// draws what the text says; its example of each script command, played line by line, changes the
// screen with every line but S, A, P and * (a backdrop written as the table once gave it, with
// the fill character one column early, drew nothing). Its picture of the demo is the one winshow
// draws by the command it gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/pictures.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"

namespace {
// The lines of each ```win block of the README, in order.
std::vector<std::vector<std::string>> example_blocks() {
  std::istringstream in(read_file(std::string(WINSHOW_SOURCE_DIR) + "/README.md"));
  std::vector<std::vector<std::string>> blocks;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line == "```win") {
      inside = true;
      blocks.emplace_back();
    } else if (inside && line == "```") {
      inside = false;
    } else if (inside) {
      blocks.back().push_back(line);
    }
  }
  return blocks;
}

// The block that holds an example of each command (the longest).
std::vector<std::string> example_lines() {
  std::vector<std::string> longest;
  for (const auto& block : example_blocks())
    if (block.size() > longest.size()) longest = block;
  return longest;
}
}  // namespace

TEST(Readme, TheFirstShowIsFiveLinesTheCheckerFindsNothingInAndDrawsWhatItSays) {
  const auto blocks = example_blocks();
  ASSERT_GE(blocks.size(), 2u) << "a first show before the example of each command";
  const std::vector<std::string>& first = blocks.front();
  EXPECT_EQ(first.size(), 5u);
  std::string text;
  for (const std::string& line : first) text += line + "\n";
  // Saved in UTF-8 as the README says, stored as CP437 by --convert-to (its own round trip).
  const std::string dir = make_temp_dir();
  write_file(dir + "/show.txt", text);
  const RunResult converted = run_winshow({"--convert-to", "cp437", dir + "/show.txt"});
  ASSERT_EQ(converted.status, 0) << converted.err;
  write_file(dir + "/install.win", converted.out);
  const RunResult back = run_winshow({"--convert-to", "utf-8", dir + "/install.win"});
  EXPECT_EQ(back.out, text);
  const RunResult check = run_winshow({"--check", "-C", dir});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, dir + "/install.win: no problems found\n");
  // Played as UTF-8: the frame where the README says (rows 5 to 15, columns 15 to 64), the title
  // on it, the text on the window's fifth row.
  mkdir((dir + "/utf8").c_str(), 0755);
  write_file(dir + "/utf8/install.win", text);
  const RunResult r = run_winshow({"--headless", "--encoding", "utf-8", "--dump", dir + "/out", "-C", dir + "/utf8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // And the checker, told the encoding as the README says, finds nothing in the UTF-8 file.
  const RunResult utf8_check = run_winshow({"--check", "-C", dir + "/utf8", "--encoding", "utf-8"});
  EXPECT_EQ(utf8_check.status, 0) << utf8_check.out;
  const Page page = read_page(dir + "/out/0001.bin");
  auto code = [&](int row, int col) { return page[size_t(2 * (row * 80 + col))]; };
  EXPECT_EQ(code(5, 15), 0xC9) << page_text(page);  // ╔
  EXPECT_EQ(code(15, 64), 0xBC) << page_text(page);  // ╝
  EXPECT_EQ(code(5, 14), 0xB0) << page_text(page);  // ░ outside
  EXPECT_NE(page_text(page).find("Hello"), std::string::npos) << page_text(page);
  std::string fifth_row;  // the text area's row 4: the screen's row 10
  for (int col = 0; col < 80; ++col) fifth_row += char(code(10, col));
  EXPECT_NE(fifth_row.find("My first show"), std::string::npos) << page_text(page);
}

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

// The README is the short form: every page it points to exists, and its table of exit statuses
// names the statuses the manual page and --help tell, no more and no fewer.
TEST(Readme, ItsLinksExistAndItsStatusesAreTheManualPages) {
  const std::string root = WINSHOW_SOURCE_DIR;
  const std::string readme = read_file(root + "/README.md");
  int links = 0;
  for (size_t at = readme.find("](doc/"); at != std::string::npos; at = readme.find("](doc/", at + 1)) {
    const size_t end = readme.find(')', at);
    const std::string path = readme.substr(at + 2, end - at - 2);
    struct stat st;
    EXPECT_EQ(stat((root + "/" + path).c_str(), &st), 0) << path;
    ++links;
  }
  EXPECT_GE(links, 6);
  // The statuses as each place writes them (128+N for the signals).
  std::set<std::string> in_readme;
  std::istringstream lines(readme);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 2 && line[0] == '|' && line[1] == ' ' && std::isdigit(uint8_t(line[2])))
      in_readme.insert(line.substr(2, line.find(' ', 2) - 2));
  std::set<std::string> in_manual;
  const std::string manual = read_file(root + "/doc/winshow.1");
  const size_t from = manual.find(".SH EXIT STATUS"), to = manual.find(".SH", from + 1);
  std::istringstream man(manual.substr(from, to - from));
  const std::regex man_status(R"(\.B (\d+)(\+\\fIn\\fP)?)");
  for (std::string line; std::getline(man, line);)
    if (std::smatch m; std::regex_match(line, m, man_status))
      in_manual.insert(m[1].str() + (m[2].matched ? "+N" : ""));
  // --help tells them after "Exit status:", each at the start of a line or after ": " or "; ".
  std::set<std::string> in_help;
  const std::string help = run_winshow({"--help"}).out;
  ASSERT_NE(help.find("Exit status:"), std::string::npos) << help;
  std::istringstream told(help.substr(help.find("Exit status:")));
  const std::regex help_status(R"((?:^|[:;] )(\d+(?:\+N)?) )");
  for (std::string line; std::getline(told, line);)
    for (std::sregex_iterator m(line.begin(), line.end(), help_status), end; m != end; ++m)
      in_help.insert((*m)[1].str());
  // Every status the program has, the gallery's too.
  EXPECT_TRUE(in_manual.count("7") && in_manual.count("128+N")) << ::testing::PrintToString(in_manual);
  EXPECT_EQ(in_readme, in_manual);
  EXPECT_EQ(in_help, in_manual);
  // About 200 lines, for people who play and write shows.
  EXPECT_LE(std::count(readme.begin(), readme.end(), '\n'), 230);
}
