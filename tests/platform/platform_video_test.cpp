// The BIOS video services: cursor clamping, video state and the EGA query per display,
// repeated cells, blanking by scrolling, and the start-up attribute with the final clear.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/text_page.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video_bios.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"

namespace {
// Fills all 8 pages of the current mode's video memory (including the 96 bytes between the end
// of each page and the start of the next) with a pattern, so stray writes show up.
void fill_video_pattern() {
  // The whole span of eight strides is asked for in one call, so a null result means some part of
  // it lies outside memory. A failed ASSERT here returns from this helper only; the calling test
  // runs on.
  uint8_t* v = far_bytes(far_mem(bios_video_segment(), 0), video_pages * text_page::page_stride);
  ASSERT_NE(v, nullptr);
  // i % 97 is at most 96, so the values run from 80h to E0h. The characters and attributes these
  // tests write after a fill are all below 80h, so such a write differs from the pattern at
  // whatever offset it lands. 97 divides neither a row nor a page stride, so cells copied from the
  // next row or page show up too.
  for (int i = 0; i < video_pages * text_page::page_stride; ++i) v[i] = uint8_t(0x80 | (i % 97));
}

// This has to stay the same formula as the fill above, or changed_bytes() would report bytes that
// nobody touched.
uint8_t pattern_at(int i) { return uint8_t(0x80 | (i % 97)); }

// Offsets of video memory whose bytes differ from the pattern.
std::vector<int> changed_bytes() {
  // Reads the range that fill_video_pattern() has checked, so the fill must come first and on the
  // same display.
  const uint8_t* v = far_bytes(far_mem(bios_video_segment(), 0), video_pages * text_page::page_stride);
  std::vector<int> changed;
  // Offsets are collected in ascending order, which lets tests compare against a literal list and
  // take front() and back() as the lowest and highest byte changed.
  for (int i = 0; i < video_pages * text_page::page_stride; ++i)
    if (v[i] != pattern_at(i)) changed.push_back(i);
  return changed;
}
}  // namespace

// Row and column are clamped independently, to 0..25 and 0..80. The upper limits are one past the
// last visible cell (24, 79), which keeps the parked position (25, 80) reachable.
TEST(PlatformVideo, SetCursorClampsRowAndColumnToTheScreenBothEndsIncluded) {
  struct Case {
    int row, col, want_row, want_col;
  } cases[] = {
      {12, 40, 12, 40}, {0, 0, 0, 0},     {24, 79, 24, 79}, {25, 80, 25, 80},
      {26, 81, 25, 80}, {-1, -1, 0, 0},   {100, -3, 25, 0}, {-7, 300, 0, 80},
      {32767, 5, 25, 5}, {3, -32768, 3, 0},
  };
  TestPc pc;
  for (const Case& c : cases) {
    set_cursor(0, c.row, c.col);
    CursorPos got = get_cursor(0);
    EXPECT_EQ(got.row, c.want_row) << "set_cursor(0, " << c.row << ", " << c.col << ")";
    EXPECT_EQ(got.col, c.want_col) << "set_cursor(0, " << c.row << ", " << c.col << ")";
  }
}

TEST(PlatformVideo, EachPageHasItsOwnCursorAndParkingMovesOnlyPageZero) {
  TestPc pc;
  for (int p = 0; p < video_pages; ++p) {
    CursorPos c = get_cursor(p);
    EXPECT_EQ(c.row, 0) << "page " << p;
    EXPECT_EQ(c.col, 0) << "page " << p;
  }
  // Two other pages get positions of their own, so that parking which moved more than page 0's
  // cursor would be noticed.
  set_cursor(3, 7, 9);
  set_cursor(1, 2, 4);
  park_cursor();
  EXPECT_EQ(get_cursor(0).row, 25);
  EXPECT_EQ(get_cursor(0).col, 80);
  EXPECT_EQ(get_cursor(1).row, 2);
  EXPECT_EQ(get_cursor(1).col, 4);
  EXPECT_EQ(get_cursor(3).row, 7);
  EXPECT_EQ(get_cursor(3).col, 9);
  // The cursors live in the BIOS data area at 0040:0050, column low, row high.
  EXPECT_EQ(peek16(bios_data_segment, 0x50), 0x1950);
  // Each page has one word, so page 3 is at 50h + 2 * 3 = 56h; row 7 and column 9 read back as
  // 0709h.
  EXPECT_EQ(peek16(bios_data_segment, 0x56), 0x0709);
}

TEST(PlatformVideo, VideoStateAndEgaInformationFollowTheDisplay) {
  struct Case {
    Display display;
    const char* name;
    int mode;
    uint16_t segment;
    bool ega_answers;
    int mono_flag;
  } cases[] = {
      {Display::ega, "ega", 3, 0xB800, true, 0},
      {Display::cga, "cga", 3, 0xB800, false, 0},
      {Display::mono, "mono", 7, 0xB000, true, 1},
      {Display::bw, "bw", 2, 0xB800, true, 0},
  };
  for (const Case& c : cases) {
    // Each display goes by its one name, both ways.
    EXPECT_STREQ(display_name(c.display), c.name);
    // Starts from a display other than the expected one, so a lookup that returns true without
    // storing its result fails the comparison below.
    Display named = c.display == Display::ega ? Display::bw : Display::ega;
    EXPECT_TRUE(display_by_name(c.name, named)) << c.name;
    EXPECT_EQ(named, c.display) << c.name;
    TestPc pc({.display = c.display});
    VideoState s = get_video_state();
    EXPECT_EQ(s.mode, c.mode) << c.name;
    EXPECT_EQ(s.columns, 80) << c.name;
    EXPECT_EQ(s.page, 0) << c.name;
    EXPECT_EQ(bios_video_segment(), c.segment) << c.name;
    EgaInfo e = get_ega_info();
    if (c.ega_answers) {
      EXPECT_GE(e.memory, 0) << c.name;
      EXPECT_LE(e.memory, 3) << c.name;
      EXPECT_EQ(e.mono, c.mono_flag) << c.name;
    } else {
      EXPECT_EQ(e.memory, 0x10) << c.name;  // the subfunction number comes back
    }
    // Page 0 of the display's memory starts as blanks in 07h.
    EXPECT_TRUE(same_screen(blank_page(0x07), pc.page0())) << c.name;
  }
}

TEST(PlatformVideo, ANameOfNoDisplayLeavesTheDisplayAsItWas) {
  // Near misses of real names: wrong case, a trailing space, a prefix and a longer word. Only an
  // exact match may count.
  for (const char* name : {"", "EGA", "vga", "mono ", "b", "bww"}) {
    Display d = Display::cga;
    EXPECT_FALSE(display_by_name(name, d)) << name;
    EXPECT_EQ(d, Display::cga) << name;
  }
}

TEST(PlatformVideo, RepeatCellRunsOnToTheNextRowAndLeavesTheCursor) {
  TestPc pc;
  fill_video_pattern();
  // Two cells are left in row 3, so a count of 5 puts three more at the start of row 4: cells 318
  // to 322.
  set_cursor(0, 3, 78);
  repeat_cell(0, 'x', 0x4E, 5);
  EXPECT_EQ(get_cursor(0).row, 3);
  EXPECT_EQ(get_cursor(0).col, 78);
  std::vector<int> want;
  constexpr int columns = text_page::columns;
  for (int cell : {3 * columns + 78, 3 * columns + 79, 4 * columns + 0, 4 * columns + 1,
                   4 * columns + 2}) {
    EXPECT_EQ(pc.cell(cell / columns, cell % columns), 0x4E00 | 'x') << "cell " << cell;
    want.push_back(cell * 2);
    want.push_back(cell * 2 + 1);
  }
  // Equality with the full list also proves that nothing outside the five cells changed.
  EXPECT_EQ(changed_bytes(), want);
}

TEST(PlatformVideo, RepeatCellNeverWritesPastThePage) {
  TestPc pc;
  fill_video_pattern();
  // This is cell 24 * 80 + 78 = 1998 of 2000, so only two of the 500 repeats fit, in the last four
  // bytes of the page.
  set_cursor(0, 24, 78);
  repeat_cell(0, '#', 0x1F, 500);
  const int end = text_page::page_bytes;
  EXPECT_EQ(changed_bytes(), (std::vector<int>{end - 4, end - 3, end - 2, end - 1}));

  // A count that fills the page from its start stops at its last cell.
  fill_video_pattern();
  set_cursor(0, 0, 0);
  // One cell too many: it would land at byte 4000, in the gap behind page 0, and back() below
  // would show it.
  repeat_cell(0, '#', 0x1F, text_page::cells + 1);
  std::vector<int> changed = changed_bytes();
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.front(), 0);
  EXPECT_EQ(changed.back(), end - 1);
  Page full(text_page::page_bytes);
  for (int i = 0; i < text_page::cells; ++i) {
    full[size_t(2 * i)] = '#';
    full[size_t(2 * i + 1)] = 0x1F;
  }
  EXPECT_TRUE(same_screen(full, pc.page0()));

  // Nothing from a parked cursor, nothing for a count of 0 or less.
  fill_video_pattern();
  // The parked cursor is outside the page, so no cell is left to write, even with a count of 10.
  park_cursor();
  repeat_cell(0, '#', 0x1F, 10);
  set_cursor(0, 5, 5);
  repeat_cell(0, '#', 0x1F, 0);
  repeat_cell(0, '#', 0x1F, -3);
  EXPECT_TRUE(changed_bytes().empty());
}

TEST(PlatformVideo, RepeatCellWritesTheCursorsPage) {
  TestPc pc;
  fill_video_pattern();
  set_cursor(2, 1, 1);
  repeat_cell(2, 'q', 0x70, 2);
  // Page 2, row 1, column 1: 2 * 4096 + 160 + 2 = 8354, and two cells take four bytes from there.
  const int at = 2 * text_page::page_stride + 1 * text_page::row_bytes + 1 * 2;
  EXPECT_EQ(changed_bytes(), (std::vector<int>{at, at + 1, at + 2, at + 3}));
  EXPECT_EQ(peek16(0xB800, uint16_t(at)), 0x7000 | 'q');
}

TEST(PlatformVideo, BlankScreenBlanksThePageClampedToTheScreen) {
  TestPc pc;
  fill_video_pattern();
  set_cursor(0, 7, 7);
  blank_screen(0x3A);
  // All of page 0 and nothing else: the corner (25, 80) is clamped to (24, 79).
  std::vector<int> changed = changed_bytes();
  // The first and last changed bytes bound the write to page 0; same_screen() then checks that
  // every cell in between was blanked.
  ASSERT_FALSE(changed.empty());
  EXPECT_EQ(changed.front(), 0);
  EXPECT_LE(changed.back(), text_page::page_bytes - 1);
  EXPECT_TRUE(same_screen(blank_page(0x3A), pc.page0()));
  EXPECT_EQ(get_cursor(0).row, 7);
  EXPECT_EQ(get_cursor(0).col, 7);
}

TEST(PlatformVideo, BlankScreenOnMonochromeUsesB000) {
  TestPc pc({.display = Display::mono});
  // A marker in colour memory, which must survive the blanking of the monochrome page.
  poke16(0xB800, 0, 0x1234);
  blank_screen(0x70);
  EXPECT_TRUE(same_screen(blank_page(0x70), pc.page0()));
  EXPECT_EQ(peek16(0xB000, 0), 0x7020);
  EXPECT_EQ(peek16(0xB800, 0), 0x1234);
}

TEST(PlatformVideo, StartUpAttributeIsTheOneUnderTheCursorWithoutBlink) {
  struct Case {
    uint8_t attr, want;
  } cases[] = {{0x9E, 0x1E}, {0x1E, 0x1E}, {0xFF, 0x7F}, {0x80, 0x00}, {0x07, 0x07}};
  for (const Case& c : cases) {
    // Every other cell has 47h, so an attribute taken from the wrong place cannot pass for the
    // expected one.
    Page screen = blank_page(0x47);
    screen[0] = 'Z';
    screen[1] = c.attr;
    TestPc pc({.screen = screen});
    EXPECT_EQ(startup_attribute(), c.want) << std::hex << int(c.attr);
    // The cursor now stands on a 47h cell. The clear must still use the start-up attribute, not
    // the one under the cursor at that moment, and must bring the cursor home.
    set_cursor(0, 9, 30);
    clear_screen();
    EXPECT_TRUE(same_screen(blank_page(c.want), pc.page0())) << std::hex << int(c.attr);
    EXPECT_EQ(get_cursor(0).row, 0);
    EXPECT_EQ(get_cursor(0).col, 0);
  }
}

TEST(PlatformVideo, GivenScreenStartsPageZeroOfTheDisplaysMemory) {
  for (Display d : {Display::ega, Display::mono}) {
    Page screen = blank_page(0x07);
    put_text(screen, 0, 0, "first", 0x1F);
    // Five characters from column 75 end exactly in the last cell, so both ends of the page are
    // covered.
    put_text(screen, 24, 75, "last!", 0x70);
    TestPc pc({.display = d, .screen = screen});
    EXPECT_TRUE(same_screen(screen, pc.page0()));
    EXPECT_EQ(pc_view().page0.size(), size_t(text_page::page_bytes));
    EXPECT_TRUE(same_screen(screen, Page(pc_view().page0.begin(), pc_view().page0.end())));
  }
}
