// Writing text into windows: the cut at the right edge, the text cursor, the rows a window
// accepts, centring, and the attribute mapping at every write.
#include <gtest/gtest.h>

#include <string>

#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window/write.h"

namespace {
Page with_text(Page page, int row, int col, const std::string& text, uint8_t attr) {
  put_text(page, row, col, text, attr);
  return page;
}

struct CutCase {
  int col;
  const char* text;
  const char* written;  // what lands at text column COL
  int cursor_col;       // counted from the window's left edge, frame included
};

TEST(WnPuts, CutsAtTheRightEdgeAndLeavesTheCursorAfterTheLastCharacter) {
  // A framed window of width 10 at (5, 10): text cell (1, c) is screen (7, 11 + c).
  const CutCase cases[] = {
      {3, "xy", "xy", 6},
      {7, "abcdef", "abc", 11},  // text columns 7..9, then the edge
      {10, "abcdef", "", 11},    // no room at all: nothing, but the cursor moves
      {12, "abcdef", "", 11},    // past the edge: as at the edge
      {0, "", "", 1},            // an empty text writes nothing
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(std::string("col ") + std::to_string(c.col) + " text '" + c.text + "'");
    TestPc pc;
    Window* w = wn_createc(0, 5, 10, 10, 3, 1, 14, 1, 15, 0, 0);
    ASSERT_NE(w, nullptr);
    const Page before = pc.page0();
    EXPECT_EQ(wn_puts(w, 1, c.col, c.text), 1);
    EXPECT_TRUE(same_screen(with_text(before, 7, 11 + c.col, c.written, 0x1E), pc.page0()));
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, c.cursor_col);
  }
}

TEST(WnPuts, FramedWindowRefusesRowHeightButBorderlessWritesBelowItsArea) {
  TestPc pc;
  Window* framed = wn_createc(0, 0, 0, 10, 5, 1, 14, 1, 15, 0, 0);
  ASSERT_NE(framed, nullptr);
  Page screen = pc.page0();
  EXPECT_EQ(wn_puts(framed, 5, 0, "no"), 0);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
  EXPECT_EQ(wn_puts(framed, 4, 0, "ok"), 1);  // the last text row, screen row 5
  screen = with_text(screen, 5, 1, "ok", 0x1E);
  EXPECT_TRUE(same_screen(screen, pc.page0()));

  Window* bare = wn_createc(1000, 10, 30, 20, 5, 4, 15, 0, 0, 0, 0);
  ASSERT_NE(bare, nullptr);
  screen = pc.page0();
  EXPECT_EQ(wn_puts(bare, 7, 2, "below"), 1);  // screen row 17, outside its own rows 10..14
  screen = with_text(screen, 17, 32, "below", 0x4F);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
  EXPECT_EQ(wn_puts(bare, 14, 0, "last"), 1);   // screen row 24
  screen = with_text(screen, 24, 30, "last", 0x4F);
  EXPECT_EQ(wn_puts(bare, 15, 0, "off"), 0);    // would be row 25
  EXPECT_TRUE(same_screen(screen, pc.page0()));
}

TEST(WnPutsc, CentresAndRunsLeftOfTheTextAreaWhenTooLong) {
  TestPc pc;
  Window* wide = wn_createc(0, 2, 0, 20, 3, 1, 14, 1, 15, 0, 0);
  Window* narrow = wn_createc(0, 10, 10, 10, 3, 1, 14, 1, 15, 0, 0);
  ASSERT_TRUE(wide && narrow);
  Page screen = pc.page0();

  // Width 20, five characters: column 20/2 - 5/2 = 8, leaving 8 free on the left and 7 on the
  // right.
  EXPECT_EQ(wn_putsc(wide, "hello", 0), 1);
  screen = with_text(screen, 3, 1 + 8, "hello", 0x1E);
  EXPECT_TRUE(same_screen(screen, pc.page0()));

  // Width 10, fourteen characters: column 5 - 7 = -2, screen column 9, one left of the frame;
  // the second character lands on the frame and the text is cut at the right edge (12 of 14).
  EXPECT_EQ(wn_putsc(narrow, "ABCDEFGHIJKLMN", 1), 1);
  screen = with_text(screen, 12, 9, "ABCDEFGHIJKL", 0x1E);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
  EXPECT_EQ(narrow->cur_col, 11);

  // Row H of a framed window, and a negative row, are refused.
  EXPECT_EQ(wn_putsc(narrow, "x", 3), 0);
  EXPECT_EQ(wn_putsc(narrow, "x", -1), 0);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
}

TEST(WnPuts, MapsTheStoredAttributeAtEveryWriteOnMonochromeAndBlackAndWhite) {
  struct Case {
    Display display;
    uint8_t shown;
  } cases[] = {{Display::ega, 0x71}, {Display::mono, 0x01}, {Display::bw, 0x07}};
  for (const Case& c : cases) {
    TestPc pc({.display = c.display});
    Window* w = wn_createc(0, 0, 0, 20, 2, 0, 7, 0, 7, 0, 0);
    ASSERT_NE(w, nullptr);
    w->attr = 0x71;  // stored unmapped, as the attribute command does
    ASSERT_EQ(wn_puts(w, 0, 0, "ab"), 1);
    EXPECT_EQ(pc.cell(1, 1), uint16_t(c.shown << 8 | 'a'));
    EXPECT_EQ(w->attr, 0x71);  // the window's own field is not changed
  }
}

TEST(WnPutsa, WritesInTheGivenAttributeAndKeepsTheWindowsOwn) {
  TestPc pc;
  Window* w = wn_createc(0, 0, 0, 20, 2, 1, 14, 1, 15, 0, 0);
  ASSERT_EQ(wn_putsa(w, 1, 3, "hi", 0x4F), 1);
  EXPECT_EQ(pc.cell(2, 4), 0x4F00 | 'h');
  EXPECT_EQ(pc.cell(2, 5), 0x4F00 | 'i');
  EXPECT_EQ(w->attr, 0x1E);
  // A character 0 writes nothing but still moves the text cursor.
  const Page screen = pc.page0();
  ASSERT_EQ(wn_putca(w, 0, 5, 0, 0x4F), 1);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
  EXPECT_EQ(w->cur_row, 1);
  EXPECT_EQ(w->cur_col, 6);
}

TEST(WnPuts, BringsACoveredWindowToTheFrontBeforeWriting) {
  TestPc pc;
  Window* a = wn_createc(0, 2, 2, 20, 4, 1, 14, 1, 15, 0, 0);
  Window* b = wn_createc(0, 4, 10, 20, 4, 4, 15, 4, 14, 0, 0);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(top_window, b);
  ASSERT_EQ(wn_puts(a, 2, 0, "ABCDEFGHIJKLMNOPQRST"), 1);
  EXPECT_EQ(top_window, a);
  // A's whole third text row now lies over B, and A's frame shows where B covered it.
  EXPECT_EQ(pc.text(5, 3, 20), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(pc.cell(5, 12), 0x1E00 | 'J');
  EXPECT_EQ(pc.cell(7, 15), 0x1F00 | 0xCD);  // A's bottom edge over B's text area
}
}  // namespace
