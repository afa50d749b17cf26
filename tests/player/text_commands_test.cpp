// The text and layout lines: "L" in both forms, "T", "A", "H", "V" and "M", run as script lines.
#include <gtest/gtest.h>

#include <string>

#include "../window/window_model.h"
#include "player/commands.h"
#include "player/player.h"
#include "player/script.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/window.h"

namespace {
// Window A: framed at (2, 2), text area 30 x 6, text 1Eh, frame 1Fh; text cell (r, c) is
// screen (3 + r, 3 + c).
void open_a() { run_line("OA 0,2,2,30,6,1,14,1,15,0,0\n"); }

struct LineCase {
  const char* line;
  int row, col;         // screen position of the text, when any is written
  const char* written;  // "" when the line writes nothing
};

TEST(LineCommand, WritesTheTextAfterTheSeparatingCommas) {
  const LineCase cases[] = {
      {"LAC 0,Centred, with, commas\n", 3, 3 + 15 - 10, "Centred, with, commas"},
      {"LAL 1,2,At 1,2: a, b\n", 4, 5, "At 1,2: a, b"},
      {"LAL 2,25,Cut at the edge\n", 5, 28, "Cut a"},
      {"LAL 0,0,abc", 3, 3, "ab"},  // a last line without its line feed loses its last character
      {"LAC 3,\n", 0, 0, ""},       // empty text
      {"LAc 4,lower case\n", 0, 0, ""},
      {"LAl 4,0,lower case\n", 0, 0, ""},
      {"LAX 4,other form\n", 0, 0, ""},
      {"LAL 4,0\n", 0, 0, ""},      // no comma before the text
      {"LAL 4\n", 0, 0, ""},        // a number missing
      {"LaL 4,0,no slot\n", 0, 0, ""},
      {"LBL 4,0,empty slot\n", 0, 0, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    TestPc pc;
    open_a();
    Page expected = pc.page0();
    put_text(expected, c.row, c.col, c.written, 0x1E);
    run_line(c.line);
    EXPECT_TRUE(same_screen(expected, pc.page0()));
  }
}

TEST(LineCommand, SeventyNineCharacterLineLosesItsLastVisibleCharacter) {
  TestPc pc;
  run_line("OB 0,12,1,76,3,7,0,7,15,0,0\n");  // text cell (r, c) is screen (13 + r, 2 + c)
  // 79 characters before the line feed: the copy holds them without the line feed (which
  // becomes a line of its own), so the "L" takes the "Z" off instead.
  const std::string line = "LBL 0,0," + std::string(70, '=') + "Z";
  ASSERT_EQ(line.size(), 79u);
  const std::string script = line + "\nLBL 1,0,last";
  read_script(std::vector<uint8_t>(script.begin(), script.end()), false);
  ASSERT_NE(line_table[0], nullptr);
  EXPECT_EQ(std::string(line_table[0]), line);
  Page expected = pc.page0();
  put_text(expected, 13, 2, std::string(70, '='), 0x70);
  put_text(expected, 14, 2, "las", 0x70);
  for (int i = 0; i < line_table_size && line_table[i]; ++i) run_line(line_table[i]);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
}

TEST(TitleCommand, TakesTheRestOfTheLineLessItsLastCharacter) {
  const LineCase cases[] = {
      {"TA3 Hi\n", 2, 2 + 16 - 1, "Hi"},
      {"TA6 Hi\n", 9, 2 + 16 - 1, "Hi"},
      {"TA2 Hi", 2, 3, "H"},  // last line without its line feed
      {"TA7 x\n", 0, 0, ""},
      {"TA0 x\n", 0, 0, ""},
      {"TA3\n", 0, 0, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    TestPc pc;
    open_a();
    Page expected = pc.page0();
    put_text(expected, c.row, c.col, c.written, 0x1F);
    run_line(c.line);
    EXPECT_TRUE(same_screen(expected, pc.page0()));
  }
}

TEST(AttributeCommand, ShowsOnlyWithTheNextDrawing) {
  TestPc pc;
  open_a();
  Window* a = window_slots[0];
  Page expected = pc.page0();
  run_line("AAB 4,14\n");
  run_line("AAW 4,15\n");
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  EXPECT_EQ(a->border_attr, 0x4E);
  EXPECT_EQ(a->attr, 0x4F);
  run_line("TA2 Top\n");
  run_line("LAL 0,0,Red\n");
  put_text(expected, 2, 3, "Top", 0x4E);
  put_text(expected, 3, 3, "Red", 0x4F);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  // Lower-case forms and incomplete numbers change nothing.
  run_line("AAb 7,0\n");
  run_line("AAw 7,0\n");
  run_line("AAW 7\n");
  EXPECT_EQ(a->border_attr, 0x4E);
  EXPECT_EQ(a->attr, 0x4F);
}

TEST(AttributeCommand, IsStoredUnmappedOnMonochrome) {
  TestPc pc({.display = Display::mono});
  open_a();
  run_line("AAW 7,1\n");
  EXPECT_EQ(window_slots[0]->attr, 0x71);
  run_line("LAL 0,0,x\n");
  EXPECT_EQ(pc.cell(3, 3), 0x0100 | 'x');  // mapped when written
}

TEST(LayoutCommands, BringACoveredWindowToTheFront) {
  for (const char* line : {"LAL 0,0,x\n", "TA2 t\n", "HA 3\n", "VA 3\n", "MA 2,2\n"}) {
    SCOPED_TRACE(line);
    TestPc pc;
    open_a();
    run_line("OB 0,4,10,30,6,4,15,4,14,0,0\n");
    ASSERT_EQ(top_window, window_slots[1]);
    run_line(line);
    EXPECT_EQ(top_window, window_slots[0]);
    EXPECT_EQ(pc.cell(9, 33), 0x1F00 | 0xBC);  // A's bottom-right corner, where B lay over it
  }
}

TEST(MoveCommand, MovesAShadowedWindowWithItsShadow) {
  TestPc pc;
  run_line("OA 500,2,2,20,4,1,14,1,15,0,0\n");
  Window* a = window_slots[0];
  ASSERT_NE(a, nullptr);
  run_line("LAC 1,Shadowed\n");
  run_line("MA 5,10\n");
  ASSERT_EQ(window_slots[0], a);
  EXPECT_EQ(a->row, 5);
  EXPECT_EQ(a->col, 10);
  EXPECT_EQ(a->shadow_right->row, 6);
  EXPECT_EQ(a->shadow_right->col, 32);
  EXPECT_EQ(a->shadow_bottom->row, 11);
  EXPECT_EQ(a->shadow_bottom->col, 12);
  // On the screen: the window in full at its new place, the shadow one row down and two
  // columns right of it in black on black, the old place blank.
  Page expected = blank_page(0x07);
  paint_framed(expected, 5, 10, 20, 4, 0x1E, 0x1F, style_glyphs(2));
  put_text(expected, 7, 11 + 6, "Shadowed", 0x1E);  // centred before the move: 20/2 - 8/2 = 6
  fill_rect(expected, 6, 32, 11, 33, ' ', 0x00);
  fill_rect(expected, 11, 12, 11, 31, ' ', 0x00);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  // A move off the screen is refused and the window stays in its slot where it was.
  run_line("MA 20,70\n");
  EXPECT_EQ(window_slots[0], a);
  EXPECT_EQ(a->row, 5);
  EXPECT_EQ(a->col, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
}

TEST(DividerCommands, KeepTheHandleAndIgnoreOutOfRangeNumbers) {
  TestPc pc;
  open_a();
  Window* a = window_slots[0];
  run_line("HA 3\n");
  run_line("VA 5\n");
  EXPECT_EQ(window_slots[0], a);
  EXPECT_EQ(a->hdiv, 3);
  EXPECT_EQ(a->vdiv, 5);
  const Page screen = pc.page0();
  for (const char* line : {"HA 7\n", "HA -1\n", "VA 31\n", "HA\n", "Va 1\n"}) run_line(line);
  EXPECT_EQ(window_slots[0], a);
  EXPECT_EQ(a->hdiv, 3);
  EXPECT_EQ(a->vdiv, 5);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
}
}  // namespace
