// The gallery's progress in a real terminal (tmux): one line, redrawn in place and kept within
// the terminal's width, with the bar, done/total, shows a second and the time left; at the end
// the whole bar with the summary under it; nothing at all with -q.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_winshow.h"
#include "support/tmux_pane.h"

namespace {
namespace fs = std::filesystem;

// A collection of SHOWS folders under DIR/src, a script of its own in each.
void make_shows(const std::string& dir, int shows) {
  for (int n = 0; n < shows; ++n) {
    const std::string folder = dir + "/src/S" + std::to_string(1000 + n);
    fs::create_directories(folder);
    write_file(folder + "/INSTALL.WIN", "B \xB1," + std::to_string(n % 8) +
                                            ",7\r\nOA 0,5,10,30,5,1,14,1,15,0,0\r\nLAC 1,Show " +
                                            std::to_string(n) + "\r\nP 2\r\nLAC 2,second\r\nP 3\r\n");
  }
}

// The lines of TEXT that hold the bar.
std::vector<std::string> bar_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.find("winshow: gallery [") != std::string::npos) out.push_back(line);
    at = end + 1;
  }
  return out;
}

// The bar as the gallery draws it: the filled and the empty part, done, total, the rate and
// the time left.
const std::regex bar_shape(R"(^winshow: gallery \[(#*)( *)\] (\d+)/(\d+)  (\d+\.\d) shows/s  (\d+):(\d\d) left *$)");

struct Bar {
  int filled = 0, width = 0, done = 0, total = 0, left_s = 0;
  double rate = 0;
};

bool parse_bar(const std::string& line, Bar& b) {
  std::smatch m;
  if (!std::regex_match(line, m, bar_shape)) return false;
  b.filled = int(m[1].length());
  b.width = int(m[1].length() + m[2].length());
  b.done = std::stoi(m[3]);
  b.total = std::stoi(m[4]);
  b.rate = std::stod(m[5]);
  b.left_s = std::stoi(m[6]) * 60 + std::stoi(m[7]);
  return true;
}
}  // namespace

TEST(TerminalGallery, TheProgressBarCountsInPlaceWithinTheWidthAndQuietShowsNothing) {
  if (TmuxPane::missing()) GTEST_SKIP() << "tmux is not installed, so there is no terminal to play in";
  const std::string dir = make_temp_dir();
  const int shows = 150, cols = 80;
  make_shows(dir, shows);
  TmuxPane pane(cols, 24);
  pane.run(std::string(WINSHOW_BINARY) + " gallery -j 1 " + dir + "/out " + dir + "/src; echo $? >" + dir +
           "/status");
  // While it runs: a single line, part-way, whose parts agree with one another.
  std::vector<std::string> lines;
  Bar b;
  size_t most_lines = 0;
  const bool part_way = TmuxPane::wait_for(
      [&] {
        lines = bar_lines(pane.text());
        most_lines = std::max(most_lines, lines.size());
        return lines.size() == 1 && parse_bar(lines[0], b) && b.done > 0 && b.done < shows;
      },
      120);
  ASSERT_TRUE(part_way) << pane.text();
  EXPECT_EQ(b.total, shows);
  EXPECT_LT(lines[0].find_last_not_of(' ') + 1, size_t(cols)) << lines[0];  // never wraps
  EXPECT_GE(b.width, 5);
  EXPECT_EQ(b.filled, b.width * b.done / b.total) << lines[0];
  EXPECT_GT(b.rate, 0);
  const double left = (b.total - b.done) / b.rate;  // from the figures of the line itself
  EXPECT_NEAR(b.left_s, left, 1.0 + 0.05 * left) << lines[0];
  // At the end: the whole bar, still one line, and the summary under it.
  ASSERT_EQ(wait_for_file(dir + "/status", 300), "0\n");
  const std::string text = pane.text();
  lines = bar_lines(text);
  most_lines = std::max(most_lines, lines.size());
  EXPECT_EQ(most_lines, 1u) << text;  // redrawn in place, never a line more
  ASSERT_EQ(lines.size(), 1u) << text;
  ASSERT_TRUE(parse_bar(lines[0], b)) << lines[0];
  EXPECT_EQ(b.done, shows);
  EXPECT_EQ(b.total, shows);
  EXPECT_EQ(b.filled, b.width);
  EXPECT_EQ(b.left_s, 0);
  const size_t after = text.find(lines[0]) + lines[0].size();
  EXPECT_EQ(text.find("\nwinshow: gallery: 150 rendered, 0 as they were, 0 not rendered or unreadable", after),
            text.find('\n', after))
      << text;
  // -q: nothing at all on the terminal.
  TmuxPane quiet(cols, 24);
  quiet.run(std::string(WINSHOW_BINARY) + " gallery -q -j 1 " + dir + "/quiet " + dir + "/src; echo $? >" + dir +
            "/quiet-status");
  ASSERT_EQ(wait_for_file(dir + "/quiet-status", 300), "0\n");
  EXPECT_EQ(quiet.text().find("winshow:"), std::string::npos) << quiet.text();
}
