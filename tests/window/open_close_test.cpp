// Opening and closing windows: fitting on the screen, frames of every style, dividers, shadows,
// colours, the cursor, and putting back what lay beneath.
#include <gtest/gtest.h>

#include <cstring>

#include "host/text_page.h"
#include "platform/dos_memory.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "platform/video_bios.h"
#include "screen/display.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/activate.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window_model.h"


// Sweeps the two limits of the 25 x 80 screen: row + height + border may reach 25 and col + width
// + border may reach 80, while a shadowed window needs one more row and two more columns. Cases
// sit in pairs around a limit, so an off-by-one in either direction fails. A refusal must leave
// the stack empty and the pattern untouched.
TEST(OpenFit, WindowsAtTheScreenEdges) {
  struct Case {
    int kind, row, col, width, height;
    bool fits;
  } cases[] = {
      {0, 20, 0, 10, 3, true},     // bordered: 20 + 3 + 2 = 25, bottom edge on row 24
      {0, 20, 0, 10, 4, false},    // one row more
      {0, 0, 70, 8, 5, true},      // 70 + 8 + 2 = 80
      {0, 0, 70, 9, 5, false},
      {1000, 20, 0, 10, 5, true},  // borderless: 20 + 5 = 25
      {1000, 20, 0, 10, 6, false},
      {1000, 0, 75, 5, 3, true},
      {1000, 0, 75, 6, 3, false},
      {800, 18, 60, 18, 5, true},
      {800, 19, 60, 18, 5, false},
      {500, 20, 0, 10, 2, true},   // with shadow: 20 + 2 + 3 = 25
      {500, 20, 0, 10, 3, false},  // the window fits, its shadows do not
      {500, 0, 70, 6, 3, true},    // 70 + 6 + 4 = 80
      {500, 0, 70, 7, 3, false},
      {0, 5, 5, 0, 3, false},      // empty text areas are refused
      {0, 5, 5, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.row << "," << c.col << " size "
                                    << c.width << "x" << c.height);
    // A new machine for each case: a window that fits is never closed here, and the next refusal
    // expects an empty stack and an unmarked screen.
    TestPc pc({.screen = pattern_page()});
    const uint32_t free_before = dos_free_paragraphs();
    Window* w = wn_create(c.kind, c.row, c.col, c.width, c.height, 0x1F, 0x4E, 0, 0);
    EXPECT_EQ(w != nullptr, c.fits);
    if (c.fits) {
      // The bottom shadow is the last of the three windows a kind 500 open stacks, so it ends up
      // on top; for the other kinds the window itself does.
      EXPECT_EQ(top_window, c.kind == 500 ? w->shadow_bottom : w);
    } else {
      EXPECT_EQ(top_window, nullptr);
      EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
    }
    // Checked after a successful open as well: a window that stays open keeps no DOS memory.
    EXPECT_EQ(dos_free_paragraphs(), free_before);
  }
}

// Divider positions count from the frame, so hdiv n lies on screen row 6 + n and vdiv n on column
// 20 + n. With height 4 and width 10 the frame ends at row 11 and column 31, which makes 5 and 11
// the last positions kept. One step further is dropped without refusing the window, and the other
// divider is still drawn.
TEST(OpenFrame, DividersIncludingTheEdges) {
  struct Case {
    int hdiv, vdiv, drawn_hd, drawn_vd;
  } cases[] = {
      {1, 0, 1, 0},   // on the first text row
      {0, 10, 0, 10},  // vdiv = width: the last text column
      {2, 4, 2, 4},
      {5, 3, 5, 3},   // hdiv = height + 1: the run lies on the bottom edge, no side tees
      {6, 3, 0, 3},   // hdiv = height + 2 is dropped
      {2, 11, 2, 11},  // vdiv = width + 1: on the right edge
      {2, 12, 2, 0},   // vdiv = width + 2 is dropped
      {5, 11, 5, 11},  // both on the edges: the cross takes the bottom-right corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hdiv " << c.hdiv << " vdiv " << c.vdiv);
    TestPc pc({.screen = pattern_page()});
    Window* w = wn_create(0, 6, 20, 10, 4, 0x1F, 0x4E, c.hdiv, c.vdiv);
    ASSERT_NE(w, nullptr);
    // A dropped divider is recorded as 0, the same as none requested, so later redraws that go by
    // the record do not bring it back.
    EXPECT_EQ(w->hdiv, c.drawn_hd);
    EXPECT_EQ(w->vdiv, c.drawn_vd);
    Page expected = pattern_page();
    paint_framed(expected, 6, 20, 10, 4, 0x1F, 0x4E, style_glyphs(2), c.drawn_hd, c.drawn_vd);
    EXPECT_TRUE(same_screen(expected, pc.page0()));
  }
}

TEST(OpenFrame, EveryBorderStyle) {
  TestPc pc({.screen = pattern_page()});
    for (int style = 1; style <= 8; ++style) {
    SCOPED_TRACE(style);
    wn_boxstyle(style);
    const Glyphs g = style_glyphs(style);
    // Reads the style table as 13 consecutive 16-bit entries starting at top_left. The order of
    // the fields in box_glyphs therefore has to match the order of the glyphs in Glyphs::g;
    // inserting or reordering a field breaks this loop.
    const uint16_t* entries = &box_glyphs.top_left;
    for (int i = 0; i < 13; ++i) EXPECT_EQ(entries[i], g.g[i]) << "entry " << i + 1;
    // Both dividers are requested so that the tees and the crossing appear on the screen too, not
    // just corners and sides.
    Window* w = wn_create(0, 2, 3, 12, 5, 0x07, 0x30, 3, 4);
    ASSERT_NE(w, nullptr);
    Page expected = pattern_page();
    paint_framed(expected, 2, 3, 12, 5, 0x07, 0x30, g, 3, 4);
    EXPECT_TRUE(same_screen(expected, pc.page0()));
    wn_close(w);
  }
}

TEST(OpenFrame, StylesOutsideOneToEightChangeNothing) {
  TestPc pc({.screen = pattern_page()});
  const uint16_t* entries = &box_glyphs.top_left;
  // The bad numbers follow one another without the good style being set again, so the table has to
  // survive all four in a row. Style 8 comes last because the frame opened after the loop relies
  // on it.
  for (int first : {2, 3, 8}) {
    wn_boxstyle(first);
    for (int bad : {0, 9, -1, 100}) {
      wn_boxstyle(bad);
      for (int i = 0; i < 13; ++i)
        EXPECT_EQ(entries[i], style_glyphs(first).g[i]) << "style " << first << " then " << bad;
    }
  }
  // A frame opened now is still in style 8.
  Window* w = wn_create(0, 0, 0, 3, 1, 0x07, 0x07, 0, 0);
  ASSERT_NE(w, nullptr);
  // Attribute 07h in the high byte, style 8's corner glyph DBh in the low byte.
  EXPECT_EQ(pc.cell(0, 0), 0x07DB);
}

TEST(OpenFrame, BorderlessWindowsAndOddDividerPositions) {
  TestPc pc({.screen = pattern_page()});
  Window* w = wn_create(1000, 3, 4, 5, 2, 0x2A, 0x4E, 1, 1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->border, 0);
  EXPECT_EQ(w->hdiv, 0);  // no frame, so no dividers
  EXPECT_EQ(w->vdiv, 0);
  Page expected = pattern_page();
  // Without a frame the text area starts at the window's own row and column: 2 rows by 5 columns
  // is rows 3 to 4, columns 4 to 8. The border attribute 4Eh must not show anywhere.
  fill_rect(expected, 3, 4, 4, 8, ' ', 0x2A);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  // Negative positions are dropped in a framed window too, so here it is the range and not the
  // missing frame that clears them.
  Window* v = wn_create(0, 10, 10, 5, 3, 0x07, 0x07, -1, -2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->hdiv, 0);
  EXPECT_EQ(v->vdiv, 0);
}

TEST(OpenColours, ColourNumbersPackedUnmasked) {
  {
    TestPc pc;
    Window* w = wn_createc(0, 1, 1, 5, 2, 1, 14, 4, 15, 0, 0);
    ASSERT_NE(w, nullptr);
    // Background times 16 combined with foreground: 1 and 14 give 1Eh, 4 and 15 give 4Fh.
    EXPECT_EQ(w->attr, 0x1E);
    EXPECT_EQ(w->border_attr, 0x4F);
    EXPECT_EQ(pc.cell(2, 2), 0x1E20);
    EXPECT_EQ(pc.cell(1, 1), 0x4FC9);
    // The two numbers are combined bit by bit: 10h or 12h is 12h, where adding them would give 22h
    // and masking the foreground to four bits would also give 12h.
    Window* v = wn_createc(0, 10, 1, 5, 2, 1, 0x12, 0, 0, 0, 0);  // foreground runs into bit 4
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attr, 0x12);
  }
  {
    TestPc pc({.display = Display::bw, .screen = pattern_page()});
    Window* w = wn_createc(0, 1, 1, 5, 2, 1, 14, 7, 0, 0, 0);
    ASSERT_NE(w, nullptr);
    // The record holds the mapped attribute, not the one asked for, and the cells below are
    // written with that same value.
    EXPECT_EQ(w->attr, 0x0F);         // 1Eh mapped for black and white
    EXPECT_EQ(w->border_attr, 0x70);  // 70h stays
    EXPECT_EQ(pc.cell(2, 2), 0x0F20);
    EXPECT_EQ(pc.cell(1, 1), 0x70C9);
  }
}

TEST(OpenClose, CursorParkedWhileOpenAndBackAfterClose) {
  TestPc pc({.screen = pattern_page()});
  set_cursor(0, 7, 9);
  Window* w = wn_create(0, 2, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->saved_row, 7);
  EXPECT_EQ(w->saved_col, 9);
  // Rows run from 0 to 24 and columns from 0 to 79, so 25, 80 lies just outside the screen and
  // hides the cursor. The position it had is kept in the window's record until the close.
  EXPECT_EQ(get_cursor(0).row, 25);
  EXPECT_EQ(get_cursor(0).col, 80);
  EXPECT_EQ(w->cur_row, 1);
  EXPECT_EQ(w->cur_col, 1);
  EXPECT_EQ(wn_close(w), 1);
  EXPECT_EQ(get_cursor(0).row, 7);
  EXPECT_EQ(get_cursor(0).col, 9);
}

// The windows overlap, so each close has to put back parts of earlier windows and not just the
// pattern. The list mixes plain, borderless, shadowed and exploding kinds.
TEST(OpenClose, ClosingInReverseGivesBackEveryScreen) {
  TestPc pc({.screen = pattern_page()});
  std::vector<Page> before;
  std::vector<Window*> opened;
  struct Open {
    int kind, row, col, width, height, attr, border_attr;
  } opens[] = {{0, 2, 2, 30, 10, 0x1F, 0x1E},   {1000, 5, 20, 25, 8, 0x2A, 0},
               {500, 8, 10, 40, 6, 0x4F, 0x4E}, {800, 1, 50, 20, 7, 0x5F, 0x5E},
               {0, 15, 0, 78, 7, 0x30, 0x3F}};
  for (const Open& o : opens) {
    // Taken before the open, so before[i] is what closing window i must bring back.
    before.push_back(pc.page0());
    opened.push_back(wn_create(o.kind, o.row, o.col, o.width, o.height, o.attr, o.border_attr, 0, 0));
    ASSERT_NE(opened.back(), nullptr);
  }
  // The test comes before the decrement, so the unsigned index runs from the last window down to 0
  // and stops without wrapping.
  for (size_t i = opened.size(); i-- > 0;) {
    EXPECT_EQ(wn_close(opened[i]), 1);
    EXPECT_TRUE(same_screen(before[i], pc.page0())) << "after closing window " << i;
  }
  EXPECT_EQ(top_window, nullptr);
}

TEST(Shadows, PlacedBesideAndBelowAndStackedAboveTheWindow) {
  TestPc pc({.screen = pattern_page()});
  Window* w = wn_create(500, 3, 4, 20, 4, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->has_shadow, 1);
  Window* right = w->shadow_right;
  Window* bottom = w->shadow_bottom;
  ASSERT_NE(right, nullptr);
  ASSERT_NE(bottom, nullptr);
  // The shadows are windows of their own, stacked directly above their owner, right one first.
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{w, right, bottom}));
  // The frame covers rows 3 to 8 and columns 4 to 25. The right shadow starts one row down in
  // column 26, two columns wide and as tall as the frame (4 + 2 = 6), so it reaches row 9. The
  // bottom shadow fills row 9 from column 6 to 25 and meets it there without overlapping.
  EXPECT_EQ(right->row, 4);
  EXPECT_EQ(right->col, 26);
  EXPECT_EQ(right->width, 2);
  EXPECT_EQ(right->height, 6);
  EXPECT_EQ(right->border, 0);
  EXPECT_EQ(bottom->row, 9);
  EXPECT_EQ(bottom->col, 6);
  EXPECT_EQ(bottom->width, 20);
  EXPECT_EQ(bottom->height, 1);
  Page expected = pattern_page();
  paint_framed(expected, 3, 4, 20, 4, 0x1F, 0x1E, style_glyphs(2));
  fill_rect(expected, 4, 26, 9, 27, ' ', 0x00);
  fill_rect(expected, 9, 6, 9, 25, ' ', 0x00);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  // One close on the owner takes both shadows with it, which the empty stack below confirms.
  EXPECT_EQ(wn_close(w), 1);
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
  EXPECT_EQ(top_window, nullptr);
}

TEST(Shadows, ClosingACoveredShadowedWindowLeavesTheLaterWindowAlone) {
  TestPc pc({.screen = pattern_page()});
  Window* w = wn_create(500, 3, 4, 20, 4, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  // The expected screen is built as if the shadowed window had never existed: the pattern with the
  // later window painted on it.
  Page base_with_later = pattern_page();
  Window* later = wn_create(0, 6, 15, 20, 5, 0x2F, 0x2E, 0, 0);
  ASSERT_NE(later, nullptr);
  paint_framed(base_with_later, 6, 15, 20, 5, 0x2F, 0x2E, style_glyphs(2));
  // Counted with both windows open, so whatever DOS memory closing a covered window borrows has to
  // be returned.
  const uint32_t free_before = dos_free_paragraphs();
  EXPECT_EQ(wn_close(w), 1);
  EXPECT_TRUE(same_screen(base_with_later, pc.page0()));
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{later}));
  EXPECT_EQ(dos_free_paragraphs(), free_before);
}

TEST(Shadows, ARefusedShadowTakesTheWindowDownAgain) {
  TestPc pc({.screen = pattern_page()});
  Window* keep = wn_create(0, 0, 0, 5, 2, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(keep, nullptr);
  const Page before = pc.page0();
  const uint32_t free_before = dos_free_paragraphs();
  // The window itself just fits (73 + 5 + 2 = 80), so the refusal can come only from the shadow,
  // which would start in column 80. In the next open 20 + 3 + 2 = 25 fits as well, but both
  // shadows would reach row 25.
  EXPECT_EQ(wn_create(500, 10, 73, 5, 3, 0x4F, 0x4E, 0, 0), nullptr);  // right shadow off screen
  EXPECT_EQ(wn_create(500, 20, 10, 5, 3, 0x4F, 0x4E, 0, 0), nullptr);  // both shadows off
  EXPECT_TRUE(same_screen(before, pc.page0()));
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{keep}));
  EXPECT_EQ(dos_free_paragraphs(), free_before);
}

TEST(OpenClose, AWindowTheHeapHasNoRoomForLeavesNothingBehind) {
  // Each kind of window is opened with every amount of room below what it needs: for the record,
  // the save buffer and (shadowed) the two shadows' records and buffers. Each refusal leaves the
  // screen, the stack, the heap and DOS memory as they were; with all it needs, it opens.
  struct Case {
    int kind, row, col, width, height;
  } cases[] = {{0, 3, 4, 20, 5}, {1000, 10, 60, 8, 2}, {800, 2, 2, 30, 6}, {500, 12, 30, 9, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TestPc pc({.screen = pattern_page()});
    Window* keep = wn_create(0, 0, 0, 5, 2, 0x1F, 0x1E, 0, 0);
    ASSERT_NE(keep, nullptr);
    const Page before = pc.page0();
    const uint32_t free_before = dos_free_paragraphs();
    // Includes what the window already open holds, so the difference taken below is the cost of
    // the new one alone.
    const HeapUse held = heap_use();
    Window* w = wn_create(c.kind, c.row, c.col, c.width, c.height, 0x4F, 0x4E, 0, 0);
    ASSERT_NE(w, nullptr);
    const size_t need = heap_use().bytes - held.bytes;
    wn_close(w);
    ASSERT_TRUE(same_screen(before, pc.page0()));
    // Stepping byte by byte makes each allocation of the open fail in turn, with the earlier ones
    // already made and needing to be undone.
    for (size_t room = 0; room < need; ++room) {
      heap_limit(held.bytes + room);
      EXPECT_EQ(wn_create(c.kind, c.row, c.col, c.width, c.height, 0x4F, 0x4E, 0, 0), nullptr)
          << room << " of " << need << " bytes";
      EXPECT_EQ(heap_use().bytes, held.bytes) << room;
      EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{keep})) << room;
      EXPECT_EQ(dos_free_paragraphs(), free_before) << room;
      if (!same_screen(before, pc.page0())) {
        ADD_FAILURE() << "the screen changed with " << room << " bytes of room";
        // Later rounds would compare against a screen that is already spoiled, so one report is
        // enough.
        break;
      }
    }
    // The limit is what the finished window holds, with nothing to spare, so an open that needed
    // extra heap for a while would fail here.
    heap_limit(held.bytes + need);
    EXPECT_NE(wn_create(c.kind, c.row, c.col, c.width, c.height, 0x4F, 0x4E, 0, 0), nullptr);
  }
}

TEST(OpenKinds, ExplodingWithHeightOneAndPlainOnOtherPages) {
  TestPc pc({.screen = pattern_page()});
  Window* w = wn_create(800, 4, 4, 10, 1, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->border, 2);
  EXPECT_EQ(w->page, 0);
  // Zero means the tick measurement never ran: at height 1 the exploding kind goes straight to the
  // finished frame.
  EXPECT_EQ(explode_calibration, 0u);  // no animation, no measurement
  Page expected = pattern_page();
  paint_framed(expected, 4, 4, 10, 1, 0x1F, 0x1E, style_glyphs(2));
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  Window* p3 = wn_create(3, 4, 40, 5, 2, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(p3, nullptr);
  EXPECT_EQ(p3->page, 3);
  EXPECT_EQ(p3->border, 2);
  // Page 3 is not the displayed page, so its corner cell is read from video memory: three pages
  // on, then row 4, then column 40 at two bytes a cell. The word is attribute 1Eh over the
  // double-line corner C9h.
  EXPECT_EQ(peek16(0xB800, uint16_t(3 * text_page::page_stride + 4 * text_page::row_bytes + 40 * 2)), 0x1EC9);
}
