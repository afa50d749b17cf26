// Dividers set, moved and removed: the whole frame redrawn in the current style, tees on the
// frame, the crossing, and the divider rows and columns given back to the text area.
#include <gtest/gtest.h>

#include <array>

#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/border.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window/write.h"

namespace {
// The 13 glyphs in frame order: top_left, top_right, horizontal, vertical, bottom_left,
// bottom_right, left_tee, right_tee, divider_horizontal, top_tee, bottom_tee,
// divider_vertical, cross.
using Glyphs = std::array<uint8_t, 13>;
const Glyphs single = {0xDA, 0xBF, 0xC4, 0xB3, 0xC0, 0xD9, 0xC3, 0xB4, 0xC4, 0xC2, 0xC1, 0xB3, 0xC5};
const Glyphs dbl = {0xC9, 0xBB, 0xCD, 0xBA, 0xC8, 0xBC, 0xCC, 0xB9, 0xCD, 0xCB, 0xCA, 0xBA, 0xCE};

void set(Page& p, int row, int col, uint8_t ch, uint8_t attr) {
  p[size_t(row * 80 + col) * 2] = ch;
  p[size_t(row * 80 + col) * 2 + 1] = attr;
}

// The frame of a window at (Y, X) with a text area W x H and dividers HD, VD, as it must look.
void frame(Page& p, int Y, int X, int W, int H, const Glyphs& g, uint8_t ba, int hd, int vd) {
  set(p, Y, X, g[0], ba);
  set(p, Y, X + W + 1, g[1], ba);
  set(p, Y + H + 1, X, g[4], ba);
  set(p, Y + H + 1, X + W + 1, g[5], ba);
  for (int c = X + 1; c <= X + W; ++c) {
    set(p, Y, c, g[2], ba);
    set(p, Y + H + 1, c, g[2], ba);
    if (hd) set(p, Y + hd, c, g[8], ba);
  }
  for (int r = Y + 1; r <= Y + H; ++r) {
    set(p, r, X, r == Y + hd ? g[6] : g[3], ba);
    set(p, r, X + W + 1, r == Y + hd ? g[7] : g[3], ba);
    if (vd) set(p, r, X + vd, r == Y + hd ? g[12] : g[11], ba);
  }
  if (vd) {
    set(p, Y, X + vd, g[9], ba);
    set(p, Y + H + 1, X + vd, g[10], ba);
  }
}

// A window at (2, 4), text area 30 x 8, text 1Eh, frame 1Fh, over a blank screen.
Page fresh_window_page() {
  Page p = blank_page(0x07);
  for (int r = 3; r <= 10; ++r)
    for (int c = 5; c <= 34; ++c) set(p, r, c, ' ', 0x1E);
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
  frame(expected, 2, 4, 30, 8, dbl, 0x1F, 4, 0);
  EXPECT_TRUE(same_screen(expected, pc.page0()));

  EXPECT_EQ(wn_vdiv(w, 10), w);  // column 14 runs over the '9' of the text
  frame(expected, 2, 4, 30, 8, dbl, 0x1F, 4, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));

  // Moving in another style: the old row becomes text blanks again except where the vertical
  // divider crosses it, and every glyph of the frame is now single.
  wn_boxstyle(1);
  EXPECT_EQ(wn_hdiv(w, 6), w);
  for (int c = 5; c <= 34; ++c) set(expected, 6, c, ' ', 0x1E);
  frame(expected, 2, 4, 30, 8, single, 0x1F, 6, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));

  // Removing: plain sides again, and the crossing is the vertical divider once more.
  EXPECT_EQ(wn_hdiv(w, 0), w);
  for (int c = 5; c <= 34; ++c) set(expected, 8, c, ' ', 0x1E);
  frame(expected, 2, 4, 30, 8, single, 0x1F, 0, 10);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  EXPECT_EQ(w->hdiv, 0);

  EXPECT_EQ(wn_vdiv(w, 0), w);
  for (int r = 3; r <= 10; ++r) set(expected, r, 14, ' ', 0x1E);
  frame(expected, 2, 4, 30, 8, single, 0x1F, 0, 0);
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
  frame(expected, 2, 4, 30, 8, dbl, 0x1F, 4, 10);
  for (int r = 3; r <= 10; ++r)
    for (int c = 5; c <= 34; ++c) set(expected, r, c, ' ', 0x1E);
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
