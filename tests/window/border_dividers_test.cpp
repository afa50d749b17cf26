// Dividers set, moved and removed: the whole frame redrawn in the current style, tees on the
// frame, the crossing, and the divider rows and columns given back to the text area.
#include <gtest/gtest.h>

#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/border.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window/write.h"
#include "window_model.h"

namespace {
const Glyphs single = style_glyphs(1);
const Glyphs dbl = style_glyphs(2);

// A window at (2, 4), text area 30 x 8, text 1Eh, frame 1Fh, over a blank screen.
Page fresh_window_page() {
  Page p = blank_page(0x07);
  fill_rect(p, 3, 5, 10, 34, ' ', 0x1E);
  return p;
}

TEST(Dividers, SetMoveAndRemoveRedrawTheFrameInTheCurrentStyle) {
  TestPc pc;
  Window* w = wn_createc(0, 2, 4, 30, 8, 1, 14, 1, 15, 0, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(wn_title(w, "Title", 3), 1);
  ASSERT_EQ(wn_puts(w, 0, 0, "0123456789ABCDEF"), 1);
  Page expected = fresh_window_page();
  put_text(expected, 3, 5, "0123456789ABCDEF", 0x1E);

  // Setting: the whole frame is redrawn, so the title goes; the text stays but under the line.
  EXPECT_EQ(wn_hdiv(w, 4), w);
  paint_frame(expected, 2, 4, 30, 8, 0x1F, dbl, 4, 0);
  EXPECT_TRUE(same_screen(expected, pc.page0()));

  EXPECT_EQ(wn_vdiv(w, 10), w);  // column 14 runs over the '9' of the text
  paint_frame(expected, 2, 4, 30, 8, 0x1F, dbl, 4, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));

  // Moving in another style: the old row becomes text blanks again except where the vertical
  // divider crosses it, and every glyph of the frame is now single.
  wn_boxstyle(1);
  EXPECT_EQ(wn_hdiv(w, 6), w);
  fill_rect(expected, 6, 5, 6, 34, ' ', 0x1E);
  paint_frame(expected, 2, 4, 30, 8, 0x1F, single, 6, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));

  // Removing: plain sides again, and the crossing is the vertical divider once more.
  EXPECT_EQ(wn_hdiv(w, 0), w);
  fill_rect(expected, 8, 5, 8, 34, ' ', 0x1E);
  paint_frame(expected, 2, 4, 30, 8, 0x1F, single, 0, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  EXPECT_EQ(w->hdiv, 0);

  EXPECT_EQ(wn_vdiv(w, 0), w);
  fill_rect(expected, 3, 14, 10, 14, ' ', 0x1E);
  paint_frame(expected, 2, 4, 30, 8, 0x1F, single, 0, 0);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
}

TEST(Dividers, PositionsOutsideTheWindowChangeNothing) {
  TestPc pc;
  Window* w = wn_createc(0, 2, 4, 30, 8, 1, 14, 1, 15, 3, 5);
  ASSERT_NE(w, nullptr);
  wn_boxstyle(1);  // a redraw would show in single lines
  const Page screen = pc.page0();
  EXPECT_EQ(wn_hdiv(w, 9), w);   // height + 1
  EXPECT_EQ(wn_hdiv(w, -1), w);
  EXPECT_EQ(wn_vdiv(w, 31), w);  // width + 1
  EXPECT_EQ(wn_vdiv(w, -2), w);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
  EXPECT_EQ(w->hdiv, 3);
  EXPECT_EQ(w->vdiv, 5);
}

TEST(Dividers, ClearingLeavesOnlyTheTeesOnTheFrame) {
  TestPc pc;
  Window* w = wn_createc(0, 2, 4, 30, 8, 1, 14, 1, 15, 4, 10);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(wn_clr(w), 1);
  Page expected = fresh_window_page();
  paint_frame(expected, 2, 4, 30, 8, 0x1F, dbl, 4, 10);
  fill_rect(expected, 3, 5, 10, 34, ' ', 0x1E);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
}

TEST(Dividers, BorderlessWindowGetsNone) {
  TestPc pc;
  Window* w = wn_createc(1000, 2, 4, 30, 8, 1, 14, 1, 15, 0, 0);
  ASSERT_NE(w, nullptr);
  const Page screen = pc.page0();
  EXPECT_EQ(wn_hdiv(w, 3), w);
  EXPECT_EQ(wn_vdiv(w, 3), w);
  EXPECT_TRUE(same_screen(screen, pc.page0()));
}

TEST(Dividers, ACoveredWindowComesToTheFrontFirst) {
  for (bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "wn_hdiv" : "wn_vdiv");
    TestPc pc;
    Window* a = wn_createc(0, 2, 4, 30, 8, 1, 14, 1, 15, 0, 0);
    Window* b = wn_createc(0, 5, 20, 30, 8, 4, 15, 4, 14, 0, 0);
    ASSERT_TRUE(a && b);
    if (horizontal) EXPECT_EQ(wn_hdiv(a, 6), a);
    else EXPECT_EQ(wn_vdiv(a, 20), a);
    EXPECT_EQ(top_window, a);
    // A's right edge and the divider are drawn over what B covered.
    EXPECT_EQ(pc.cell(6, 35), 0x1F00 | 0xBA);
    if (horizontal) {
      EXPECT_EQ(pc.cell(8, 35), 0x1F00 | 0xB9);
      EXPECT_EQ(pc.cell(8, 25), 0x1F00 | 0xCD);
    } else {
      EXPECT_EQ(pc.cell(8, 24), 0x1F00 | 0xBA);
    }
  }
}
}  // namespace
