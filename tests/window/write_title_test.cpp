// Titles in the frame: the six positions, a title as long as the window, and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window/write.h"

namespace {
struct TitleCase {
  const char* text;
  int position;
  int row;  // where the title must start; the window is at (3, 10), width 20, height 3
  int col;
};

TEST(WnTitle, PlacesTheTitleByPosition) {
  const std::string full(22, '#');  // width + 2
  const TitleCase cases[] = {
      {"abcd", 1, 3, 27},  // top right: ends at X + W = 30, next to the corner
      {"abcd", 2, 3, 11},  // top left: just right of the corner
      {"abcd", 3, 3, 19},  // top centred: X + 22/2 - 4/2
      {"abcd", 4, 7, 27},  // bottom edge, row Y + H + 1
      {"abcd", 5, 7, 11},
      {"abcd", 6, 7, 19},
      {full.c_str(), 3, 3, 10},  // the whole top edge, both corners included
      {full.c_str(), 1, 3, 9},   // starts one column left of the window
      {full.c_str(), 2, 3, 11},  // ends one column right of it (column 32)
      {full.c_str(), 6, 7, 10},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(std::string("position ") + std::to_string(c.position) + " '" + c.text + "'");
    TestPc pc;
    Window* w = wn_createc(0, 3, 10, 20, 3, 1, 14, 1, 15, 0, 0);
    ASSERT_NE(w, nullptr);
    Page expected = pc.page0();
    put_text(expected, c.row, c.col, c.text, 0x1F);
    EXPECT_EQ(wn_title(w, c.text, c.position), 1);
    EXPECT_TRUE(same_screen(expected, pc.page0()));
  }
}

TEST(WnTitle, RefusesTooLongTitlesBorderlessWindowsAndOtherPositions) {
  TestPc pc;
  Window* framed = wn_createc(0, 3, 10, 20, 3, 1, 14, 1, 15, 0, 0);
  Window* bare = wn_createc(1000, 12, 10, 20, 3, 1, 14, 1, 15, 0, 0);
  ASSERT_TRUE(framed && bare);
  const Page screen = pc.page0();
  EXPECT_EQ(wn_title(framed, std::string(23, '#'), 3), 0);
  EXPECT_EQ(wn_title(bare, "no frame", 2), 0);
  EXPECT_EQ(wn_title(framed, "seven", 7), 0);
  EXPECT_EQ(wn_title(framed, "zero", 0), 0);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
}

TEST(WnTitle, ShorterTitleLeavesTheEndOfTheEarlierOne) {
  TestPc pc;
  Window* w = wn_createc(0, 3, 10, 20, 3, 1, 14, 1, 15, 0, 0);
  ASSERT_EQ(wn_title(w, "Longer", 2), 1);
  ASSERT_EQ(wn_title(w, "Ab", 2), 1);
  EXPECT_EQ(pc.text(3, 11, 6), "Abnger");
}

TEST(WnTitle, UsesTheBorderAttributeUnmapped) {
  TestPc pc({.display = Display::mono});
  Window* w = wn_createc(0, 3, 10, 20, 3, 1, 14, 1, 15, 0, 0);
  EXPECT_EQ(w->border_attr, 0x0F);  // mapped at open
  w->border_attr = 0x4E;            // as the attribute command stores it
  ASSERT_EQ(wn_title(w, "T", 2), 1);
  EXPECT_EQ(pc.cell(3, 11), 0x4E00 | 'T');
}
}  // namespace
