// The show lines: "O" with its kept numbers and its reopen rules, "C", "W", "B" and "S".
#include <gtest/gtest.h>

#include <cstring>

#include "host/text_page.h"
#include "player/commands.h"
#include "player/player.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/window.h"

namespace {
TEST(OpenCommand, KeepsItsNumbersFromLineToLineWhateverTheLetter) {
  TestPc pc;
  run_line("Oa 0,1,2,20,3,1,14,4,15,2,5\n");  // lower case letter: recorded, nothing opened
  EXPECT_EQ(top_window, nullptr);
  for (Window* w : window_slots) EXPECT_EQ(w, nullptr);
  run_line("OB 0,10\n");  // kind and row given; the other nine from the line before
  Window* b = window_slots[1];
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->row, 10);
  EXPECT_EQ(b->col, 2);
  EXPECT_EQ(b->width, 20);
  EXPECT_EQ(b->height, 3);
  EXPECT_EQ(b->attr, 0x1E);
  EXPECT_EQ(b->border_attr, 0x4F);
  EXPECT_EQ(b->hdiv, 2);
  EXPECT_EQ(b->vdiv, 5);
  run_line("OC\n");  // no numbers at all: a window like B's
  Window* c = window_slots[2];
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->row, 10);
  EXPECT_EQ(c->col, 2);
  EXPECT_EQ(c->border_attr, 0x4F);
}

TEST(OpenCommand, ReopenOfAHeldSlotClosesTheOldWindowFirst) {
  TestPc pc;
  const Page blank = pc.page0();
  run_line("OA 0,1,1,20,3,1,14,1,15,0,0\n");
  run_line("OA 0,10,40,10,2\n");
  ASSERT_NE(window_slots[0], nullptr);
  EXPECT_EQ(top_window, window_slots[0]);
  EXPECT_EQ(top_window->below, nullptr);  // the old window is gone from the stack
  // The old place shows the screen from before; the new window is where it was asked.
  EXPECT_EQ(pc.text(1, 1, 22), std::string(22, ' '));
  EXPECT_EQ(pc.cell(1, 1), 0x0720);
  EXPECT_EQ(pc.cell(10, 40), 0x1F00 | 0xC9);
  run_line("CA\n");
  EXPECT_TRUE(same_screen(blank, pc.page0()));
}

TEST(OpenCommand, FailedReopensLeaveTheSlotEmptyAndTheScreenAsBefore) {
  const char* const failing[] = {
      "OA 0,21,0,10,3\n",    // 21 + 3 + 2 rows: one too many
      "OA 1000,23,0,10,3\n", // borderless, 23 + 3 > 25
      "OA 500,21,0,10,2\n",  // the window fits, its shadow does not
      "OA 500,0,67,10,2\n",  // 67 + 12 = 79 fits; the right shadow needs two more columns
  };
  for (const char* line : failing) {
    SCOPED_TRACE(line);
    TestPc pc;
    const Page blank = pc.page0();
    run_line("OA 0,1,1,20,3,1,14,1,15,0,0\n");
    ASSERT_NE(window_slots[0], nullptr);
    run_line(line);
    EXPECT_EQ(window_slots[0], nullptr);
    EXPECT_EQ(top_window, nullptr);
    EXPECT_TRUE(same_screen(blank, pc.page0()));
  }
}

TEST(CloseAndClear, EmptySlotsAndSecondClosesDoNothing) {
  TestPc pc;
  run_line("OA 0,1,1,20,3,1,14,1,15,0,0\n");
  run_line("LAL 0,0,text\n");
  const Page screen = pc.page0();
  for (const char* line : {"CB\n", "WB\n", "Cb\n", "C\n", "W\n"}) run_line(line);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
  run_line("wA\n");  // lower-case command letter
  EXPECT_EQ(pc.text(2, 2, 4), "    ");
  run_line("CA\n");
  EXPECT_EQ(window_slots[0], nullptr);
  run_line("CA\n");
  EXPECT_TRUE(same_screen(blank_page(0x07), pc.page0()));
}

TEST(BackdropCommand, FillsOnlyWithACommaInColumnThree) {
  struct Case {
    const char* line;
    bool fills;
    uint16_t cell;
  } cases[] = {
      {"B ,,2,7\n", true, 0x2700 | ','},  // a comma as the fill character
      {"BX#,1,14\n", true, 0x1E00 | '#'}, // column 1 is not examined
      {"B *3,1\n", false, 0},
      {"B #\n", false, 0},
      {"B\n", false, 0},
      {"B #,1\n", false, 0},              // one number only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    TestPc pc({.display = Display::mono});  // the fill's attribute is used unmapped even here
    const Page before = pc.page0();
    run_line(c.line);
    if (!c.fills) {
      EXPECT_TRUE(same_screen(before, pc.page0()));
      continue;
    }
    Page expected(text_page::page_bytes);
    for (int i = 0; i < text_page::cells; ++i) {
      expected[2 * i] = uint8_t(c.cell);
      expected[2 * i + 1] = uint8_t(c.cell >> 8);
    }
    EXPECT_TRUE(same_screen(expected, pc.page0()));
  }
}

TEST(BackdropCommand, AClosedWindowPutsBackThePatchFromBeforeTheFill) {
  TestPc pc;
  run_line("OA 0,3,10,20,4,1,14,1,15,0,0\n");
  run_line("B .,2,7\n");
  run_line("CA\n");
  for (int r = 0; r < text_page::rows; ++r)
    for (int col = 0; col < text_page::columns; ++col) {
      const bool patch = r >= 3 && r <= 8 && col >= 10 && col <= 31;
      ASSERT_EQ(pc.cell(r, col), patch ? 0x0720 : (0x2700 | '.')) << r << "," << col;
    }
}

TEST(StyleCommand, OnlyTheDigitsOneToEightChangeTheGlyphs) {
  TestPc pc;
  BoxGlyphs start;
  std::memcpy(&start, &box_glyphs, sizeof start);
  for (const char* line : {"S0\n", "S9\n", "Sx\n", "S\n", "S", "S:\n"}) {
    run_line(line);
    EXPECT_EQ(std::memcmp(&start, &box_glyphs, sizeof start), 0) << line;
  }
  run_line("OA 0,1,1,10,2,1,14,1,15,0,0\n");
  run_line("s1\n");
  run_line("OB 0,10,1,10,2\n");
  EXPECT_EQ(pc.cell(1, 1) & 0xFF, 0xC9);   // opened before: keeps its double frame
  EXPECT_EQ(pc.cell(10, 1) & 0xFF, 0xDA);  // opened after: single
  run_line("S8\n");
  EXPECT_EQ(box_glyphs.cross, 0xDB);
  EXPECT_EQ(box_glyphs.top_left, 0xDB);
}
}  // namespace
