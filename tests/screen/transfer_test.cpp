// Rectangles between the screen and save buffers, runs, single cells and the backdrop fill.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/text_page.h"
#include "support/probe_pc.h"
#include "platform/memory.h"
#include "platform/video_bios.h"
#include "screen/display.h"
#include "screen/transfer.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

namespace {

// Packs a cell as a word, character in the low byte and attribute in the high one, to compare with
// words built from a buffer. The pattern page is static, so it is built on the first call and not
// again for every cell.
uint16_t pattern_cell(int row, int col) {
  static const Page p = pattern_page();
  const size_t at = size_t(row * text_page::row_bytes + col * 2);
  return uint16_t(p[at] | p[at + 1] << 8);
}
}  // namespace

TEST(SaveRestore, ThreeByTwoSaveFillsTwelveBytesTopRowFirst) {
  TestPc pc({.screen = pattern_page()});
  std::vector<uint8_t> buf(16, 0xEE);
  // The fourth argument is a width but the fifth is the last row, inclusive: rows 4 and 5 of 3
  // columns make 6 cells, 12 bytes. The final 1 saves from the screen to the buffer, and 0 goes
  // the other way.
  wns_savres(0, 4, 10, 3, 5, far_buf(buf.data(), buf.size()), 1);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      // Rows lie in the buffer without a gap, so row 1, column 2 of the rectangle is at (3 + 2) *
      // 2 = 10.
      const size_t at = size_t(r * 3 + c) * 2;
      EXPECT_EQ(uint16_t(buf[at] | buf[at + 1] << 8), pattern_cell(4 + r, 10 + c)) << r << "," << c;
    }
  // The four spare bytes still hold their filler unless the save ran past the rectangle.
  for (size_t i = 12; i < 16; ++i) EXPECT_EQ(buf[i], 0xEE) << "byte " << i << " written";
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
}

// For each display a rectangle is saved, the screen is blanked, and the rectangle is restored; the
// result must be a blank page with the pattern inside the rectangle alone.
TEST(SaveRestore, RoundTripsOnEveryDisplay) {
  for (Display d : {Display::ega, Display::cga, Display::mono, Display::bw}) {
    TestPc pc({.display = d, .screen = pattern_page()});
    SCOPED_TRACE(int(d));
    // A rectangle that reaches the bottom-right corner, and one of a single cell.
    struct Rect {
      // The fields follow the order of the call's arguments. The first case covers columns 70 to
      // 79 and rows 20 to 24.
      int top, left, width, bottom;
    } rects[] = {{20, 70, 10, 24}, {0, 0, 1, 0}, {3, 7, 30, 12}};
    for (const Rect& r : rects) {
      // The + 1 counts the inclusive bottom row: a rectangle with top and bottom both 0 still has
      // one row.
      std::vector<uint8_t> buf(size_t(r.width) * (r.bottom - r.top + 1) * 2);
      FarAddr b = far_buf(buf.data(), buf.size());
      wns_savres(0, r.top, r.left, r.width, r.bottom, b, 1);
      std::vector<uint8_t> kept = buf;
      blank_screen(0x4E);
      wns_savres(0, r.top, r.left, r.width, r.bottom, b, 0);
      Page expected = blank_page(0x4E);
      for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col < r.left + r.width; ++col) {
          const size_t at = size_t(row * text_page::row_bytes + col * 2);
          expected[at] = pattern_page()[at];
          expected[at + 1] = pattern_page()[at + 1];
        }
      EXPECT_TRUE(same_screen(expected, pc.page0()));
      EXPECT_EQ(buf, kept);  // restoring does not write the buffer
      // Puts the whole pattern back through the restore itself, as the next rectangle must be
      // saved from a patterned screen, not from the blanked one.
      Page base = pattern_page();
      wns_savres(0, 0, 0, text_page::columns, text_page::rows - 1, far_buf(base.data(), base.size()),
                 0);
    }
  }
}

TEST(SaveRestore, WidthZeroOrBottomAboveTopCopiesNothing) {
  TestPc pc({.screen = pattern_page()});
  std::vector<uint8_t> buf(200, 0xEE);
  FarAddr b = far_buf(buf.data(), buf.size());
  wns_savres(0, 5, 5, 0, 10, b, 1);
  // Top 5 with bottom 4 gives no rows, as width 0 above gives no columns.
  wns_savres(0, 5, 5, 10, 4, b, 1);
  EXPECT_EQ(buf, std::vector<uint8_t>(200, 0xEE));
  // The buffer still holds EEh throughout, so a cell wrongly restored would show against the
  // pattern.
  wns_savres(0, 5, 5, 0, 10, b, 0);
  wns_savres(0, 5, 5, 10, 4, b, 0);
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
}

TEST(SaveRestore, OtherPagesLieFourKilobytesApart) {
  TestPc pc;
  uint8_t cell[2] = {'P', 0x1E};
  wns_savres(4, 2, 3, 1, 2, far_buf(cell, 2), 0);
  // Reads video memory directly, so that a wrong page offset cannot cancel out between a save and
  // a restore.
  EXPECT_EQ(peek16(0xB800, uint16_t(4 * text_page::page_stride + 2 * text_page::row_bytes + 3 * 2)), 0x1E00 | 'P');
  EXPECT_TRUE(same_screen(blank_page(), pc.page0()));
  uint8_t back[2] = {};
  // The other direction: the word 7141h lies in memory as 41h, 71h, and the save must keep that
  // order.
  poke16(0xB800, uint16_t(1 * text_page::page_stride + 24 * text_page::row_bytes + 79 * 2), 0x7141);
  wns_savres(1, 24, 79, 1, 24, far_buf(back, 2), 1);
  EXPECT_EQ(back[0], 0x41);
  EXPECT_EQ(back[1], 0x71);
}

TEST(SaveRestoreDeathTest, StartOffTheScreenOrBadPageIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    // Each case puts one value out of range and leaves the other two valid, so a report can come
    // only from the check on that value.
    int page, top, left;
  } cases[] = {{5, 0, 0}, {-1, 0, 0}, {7, 0, 0}, {0, 25, 0}, {0, -1, 0}, {0, 0, 80}, {0, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << c.top << " " << c.left);
    ProbePc pc({.display = Display::cga, .screen = pattern_page()});
    uint8_t buf[4] = {};
    // Width 1 and a bottom equal to the top describe one cell, so the call is not simply an empty
    // rectangle.
    EXPECT_BAD_HANDLE(wns_savres(c.page, c.top, c.left, 1, c.top, far_buf(buf, 4), 1), "wns_savres");
  }
}

// Page 4, row 24 and column 79 are each one short of the values 5, 25 and 80 that the death test
// expects to be refused.
TEST(SaveRestore, EdgesOfTheRangesAreAccepted) {
  TestPc pc({.screen = pattern_page()});
  uint8_t buf[2];
  wns_savres(4, 24, 79, 1, 24, far_buf(buf, 2), 1);
  wns_savres(0, 24, 79, 1, 24, far_buf(buf, 2), 1);
  EXPECT_EQ(uint16_t(buf[0] | buf[1] << 8), pattern_cell(24, 79));
}

TEST(PutRun, MapsTheAttributeAndLeavesTheCursor) {
  struct Case {
    Display display;
    // The attribute expected in memory when 71h is asked for: it stays 71h on the EGA and becomes
    // 07h or 01h on the other two.
    uint8_t written;
  } cases[] = {{Display::ega, 0x71}, {Display::bw, 0x07}, {Display::mono, 0x01}};
  for (const Case& c : cases) {
    TestPc pc({.display = c.display, .screen = pattern_page()});
    set_cursor(0, 3, 4);
    // Two cells from column 78 end exactly at the right edge.
    put_run(0, 0xCD, 0x71, 10, 78, 2);
    Page expected = pattern_page();
    for (int col = 78; col < text_page::columns; ++col) {
      expected[size_t(10 * text_page::row_bytes + col * 2)] = 0xCD;
      expected[size_t(10 * text_page::row_bytes + col * 2 + 1)] = c.written;
    }
    EXPECT_TRUE(same_screen(expected, pc.page0())) << "display " << int(c.display);
    EXPECT_EQ(get_cursor(0).row, 3);
    EXPECT_EQ(get_cursor(0).col, 4);
  }
}

// Display::bw is the telling choice here: put_run turns 71h into 07h on it, so finding 71h in
// memory shows that put_cell does no mapping.
TEST(PutCell, WritesUnmappedAndParksTheCursor) {
  TestPc pc({.display = Display::bw, .screen = pattern_page()});
  set_cursor(0, 3, 4);
  put_cell(0, 0x71C9, 0, 0);
  put_cell(0, 0x1F41, 24, 79);
  Page expected = pattern_page();
  expected[0] = 0xC9;
  expected[1] = 0x71;
  expected[text_page::page_bytes - 2] = 0x41;
  expected[text_page::page_bytes - 1] = 0x1F;
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  // Rows end at 24 and columns at 79, so the parked cursor is one past both.
  EXPECT_EQ(get_cursor(0).row, 25);
  EXPECT_EQ(get_cursor(0).col, 80);
}

TEST(FillScreen, CoversPageZeroUnmappedAndParksTheCursor) {
  for (Display d : {Display::ega, Display::bw, Display::mono}) {
    TestPc pc({.display = d, .screen = pattern_page()});
    // The first byte of page 1 would change if the fill ran on beyond page 0 and the gap after it.
    const uint8_t page1_before = peek8(0xB800, text_page::page_stride);
    set_cursor(0, 7, 7);
    fill_screen(0xB1, 0x71);
    Page expected(text_page::page_bytes);
    for (int i = 0; i < text_page::cells; ++i) {
      expected[2 * i] = 0xB1;
      expected[2 * i + 1] = 0x71;
    }
    EXPECT_TRUE(same_screen(expected, pc.page0())) << "display " << int(d);
    // This check reads the colour adapters' memory at B800h; a monochrome adapter has its text at
    // B000h.
    if (d != Display::mono) {
      EXPECT_EQ(peek8(0xB800, text_page::page_stride), page1_before);
    }
    EXPECT_EQ(get_cursor(0).row, 25);
    EXPECT_EQ(get_cursor(0).col, 80);
  }
}
