// Bringing windows to the top and moving them: the restacking order and picture, shadows,
// refusals for want of DOS memory (whole or part-way), moves off the screen, bad handles, and
// the CGA giving the same screens as the EGA.
#include <gtest/gtest.h>

#include <vector>

#include "host/text_page.h"
#include "platform/adapter.h"
#include "platform/dos_memory.h"
#include "platform/video_bios.h"
#include "support/probe_pc.h"
#include "screen/display.h"
#include "support/run_winshow.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/activate.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/snapshot.h"
#include "window/window.h"
#include "window_model.h"

namespace {
// Three overlapping framed windows X (oldest), Y and Z, each in colours of its own.
struct Three {
  Window *x, *y, *z;
};
constexpr int xr = 2, xc = 5, yr = 5, yc = 15, zr = 8, zc = 25, ww = 20, wh = 6;
Three open_three() {
  return {wn_create(0, xr, xc, ww, wh, 0x1F, 0x1E, 0, 0), wn_create(0, yr, yc, ww, wh, 0x2F, 0x2E, 0, 0),
          wn_create(0, zr, zc, ww, wh, 0x4F, 0x4E, 0, 0)};
}
void paint_x(Page& p) { paint_framed(p, xr, xc, ww, wh, 0x1F, 0x1E, style_glyphs(2)); }
void paint_y(Page& p) { paint_framed(p, yr, yc, ww, wh, 0x2F, 0x2E, style_glyphs(2)); }
void paint_z(Page& p) { paint_framed(p, zr, zc, ww, wh, 0x4F, 0x4E, style_glyphs(2)); }

std::vector<uint8_t> save_buf_of(const Window* w) {
  return std::vector<uint8_t>(w->save_buf, w->save_buf + save_buf_bytes(w));
}

// The cells of rectangle (top, left, width, height) of P, packed like a save buffer.
std::vector<uint8_t> rect_of(const Page& p, int top, int left, int width, int height) {
  std::vector<uint8_t> out;
  for (int r = top; r < top + height; ++r)
    for (int c = left; c < left + width; ++c) {
      out.push_back(p[size_t(r * text_page::row_bytes + c * 2)]);
      out.push_back(p[size_t(r * text_page::row_bytes + c * 2 + 1)]);
    }
  return out;
}

bool cursor_parked() {
  return get_cursor(0).row == text_page::rows && get_cursor(0).col == text_page::columns;
}
}  // namespace

TEST(Restack, ActivatingTheOldestOfThree) {
  TestPc pc({.screen = pattern_page()});
  Three t = open_three();
  ASSERT_TRUE(t.x && t.y && t.z);
  set_cursor(0, 1, 1);
  EXPECT_EQ(wn_activate(t.x), 1);
  bool links_ok = false;
  EXPECT_EQ(stack_bottom_up(&links_ok), (std::vector<Window*>{t.y, t.z, t.x}));
  EXPECT_TRUE(links_ok);
  EXPECT_EQ(top_window, t.x);
  EXPECT_EQ(t.y->below, nullptr);
  Page expected = pattern_page();
  paint_y(expected);
  paint_z(expected);
  paint_x(expected);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  EXPECT_TRUE(cursor_parked());
  // Every save buffer holds what lies beneath its window now.
  Page under_y = pattern_page(), under_z = pattern_page(), under_x = pattern_page();
  paint_y(under_z);
  paint_y(under_x);
  paint_z(under_x);
  EXPECT_EQ(save_buf_of(t.y), rect_of(under_y, yr, yc, ww + 2, wh + 2));
  EXPECT_EQ(save_buf_of(t.z), rect_of(under_z, zr, zc, ww + 2, wh + 2));
  EXPECT_EQ(save_buf_of(t.x), rect_of(under_x, xr, xc, ww + 2, wh + 2));
  EXPECT_EQ(dos_free_paragraphs(), 32768u);
}

TEST(Restack, ActivatingTheMiddleOfThree) {
  TestPc pc({.screen = pattern_page()});
  Three t = open_three();
  ASSERT_TRUE(t.x && t.y && t.z);
  EXPECT_EQ(wn_clr(t.y), 1);  // clearing activates first
  bool links_ok = false;
  EXPECT_EQ(stack_bottom_up(&links_ok), (std::vector<Window*>{t.x, t.z, t.y}));
  EXPECT_TRUE(links_ok);
  Page expected = pattern_page();
  paint_x(expected);
  paint_z(expected);
  paint_y(expected);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  // Closing them all in any order gives back the first screen.
  EXPECT_EQ(wn_close(t.z), 1);
  EXPECT_EQ(wn_close(t.x), 1);
  EXPECT_EQ(wn_close(t.y), 1);
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
}

TEST(Restack, AWindowNobodyCoversIsStillRestacked) {
  TestPc pc({.display = Display::cga, .screen = pattern_page()});
  Window* a = wn_create(0, 1, 1, 10, 3, 0x1F, 0x1E, 0, 0);
  Window* b = wn_create(0, 12, 40, 10, 3, 0x2F, 0x2E, 0, 0);
  ASSERT_TRUE(a && b);
  const Page shown = pc.page0();
  set_cursor(0, 2, 2);
  const long disables = interrupt_counts().disables;
  EXPECT_EQ(wn_activate(a), 1);
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{b, a}));
  EXPECT_TRUE(same_screen(shown, pc.page0()));
  // The snapshot in and out, word by word.
  EXPECT_EQ(interrupt_counts().disables - disables, 2 * text_page::cells);
  EXPECT_TRUE(cursor_parked());
}

TEST(Restack, TheTopWindowCostsNothingAndIsNotChecked) {
  TestPc pc({.dos_paragraphs = 250, .screen = pattern_page()});  // too little for any snapshot
  Three t = open_three();
  ASSERT_TRUE(t.x && t.y && t.z);
  const Page shown = pc.page0();
  set_cursor(0, 3, 4);
  t.z->check = nullptr;  // would fail the handle check
  EXPECT_EQ(wn_activate(t.z), 1);
  EXPECT_EQ(get_cursor(0).row, 3);
  EXPECT_EQ(get_cursor(0).col, 4);
  EXPECT_TRUE(same_screen(shown, pc.page0()));
  EXPECT_EQ(dos_free_paragraphs(), 250u);
  t.z->check = t.z->save_buf;
}

TEST(Restack, AFreshShadowedWindowRestacksThreeTimes) {
  TestPc pc({.display = Display::cga, .screen = pattern_page()});
  Window* w = wn_create(500, 3, 4, 20, 4, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  Window* right = w->shadow_right;
  Window* bottom = w->shadow_bottom;
  const Page shown = pc.page0();
  const long disables = interrupt_counts().disables;
  EXPECT_EQ(wn_clr(w), 1);
  // Three snapshots in and out word by word, then the four blanked rows, one block each.
  EXPECT_EQ(interrupt_counts().disables - disables, 3 * 2 * text_page::cells + 4);
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{right, bottom, w}));
  EXPECT_TRUE(same_screen(shown, pc.page0()));
}

TEST(Restack, RefusedWithTooLittleDosMemory) {
  TestPc pc({.dos_paragraphs = 250, .screen = pattern_page()});
  Three t = open_three();
  ASSERT_TRUE(t.x && t.y && t.z);
  const Page shown = pc.page0();
  const std::vector<uint8_t> sx = save_buf_of(t.x), sy = save_buf_of(t.y);
  EXPECT_EQ(wn_activate(t.x), 0);
  EXPECT_EQ(wn_clr(t.y), 0);
  EXPECT_EQ(wn_close(t.x), 0);
  EXPECT_EQ(wn_move(t.y, 0, 0), nullptr);
  EXPECT_EQ(wn_move(t.z, 0, 0), nullptr);  // the top window: no snapshot for the move
  EXPECT_EQ(t.y->row, yr);
  EXPECT_EQ(t.z->row, zr);
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{t.x, t.y, t.z}));
  EXPECT_TRUE(same_screen(shown, pc.page0()));
  EXPECT_EQ(save_buf_of(t.x), sx);
  EXPECT_EQ(save_buf_of(t.y), sy);
  EXPECT_EQ(dos_free_paragraphs(), 250u);
}

TEST(Restack, ALiftThatFailsPartWayChangesNothing) {
  // Room for the snapshot (251 + 1) and then for k swap blocks of 8 paragraphs, the last one
  // filling the arena exactly (9 paragraphs each but the last).
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    const uint16_t arena = uint16_t(252 + 9 * (k - 1) + 8);
    TestPc pc({.dos_paragraphs = arena, .screen = pattern_page()});
    Three t = open_three();
    ASSERT_TRUE(t.x && t.y && t.z);
    // Windows of 10 by 3 need swap blocks of 8 paragraphs; make sure k of them fit and no more.
    Window* small[3];
    for (int i = 0; i < 3; ++i) small[i] = wn_create(1000, 20, 5 + 12 * i, 10, 3, 0x30 + i, 0, 0, 0);
    {
      uint16_t seg[5], st, pr;
      int got = 0;
      ASSERT_EQ(alloc_block(text_page::page_bytes, seg[0], st, pr), 1);
      while (got < 4 && alloc_block(120, seg[1 + got], st, pr)) ++got;
      ASSERT_EQ(got, k);
      for (int i = 0; i <= got; ++i) free_block(seg[i], 0);
    }
    wn_close(small[2]);
    wn_close(small[1]);
    wn_close(small[0]);
    // X, Y, Z are 20 by 6: their swap blocks are bigger, so use the small ones instead.
    for (int i = 0; i < 3; ++i) small[i] = wn_create(1000, 10 + i, 30 + 3 * i, 10, 3, 0x30 + i, 0, 0, 0);
    ASSERT_TRUE(small[0] && small[1] && small[2]);
    std::vector<Window*> order = stack_bottom_up();
    std::vector<Window> records;
    std::vector<std::vector<uint8_t>> saves;
    for (Window* w : order) {
      records.push_back(*w);
      saves.push_back(save_buf_of(w));
    }
    const Page shown = pc.page0();
    EXPECT_EQ(wn_activate(small[0]), 0);  // three lifts needed, k succeed
    EXPECT_EQ(wn_move(t.x, 0, 0), nullptr);
    EXPECT_EQ(stack_bottom_up(), order);
    EXPECT_EQ(top_window, small[2]);
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(order[i]->below, records[i].below) << i;
      EXPECT_EQ(order[i]->above, records[i].above) << i;
      EXPECT_EQ(order[i]->row, records[i].row) << i;
      EXPECT_EQ(order[i]->col, records[i].col) << i;
      EXPECT_EQ(save_buf_of(order[i]), saves[i]) << "save buffer of window " << i;
    }
    EXPECT_TRUE(same_screen(shown, pc.page0()));
    EXPECT_EQ(dos_free_paragraphs(), arena);
  }
}

TEST(Move, AShadowedWindowTakesItsShadowsAlong) {
  TestPc pc({.screen = pattern_page()});
  Window* w = wn_create(500, 1, 1, 20, 4, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  Window* right = w->shadow_right;
  Window* bottom = w->shadow_bottom;
  EXPECT_EQ(wn_move(w, 5, 10), w);
  EXPECT_EQ(w->row, 5);
  EXPECT_EQ(w->col, 10);
  EXPECT_EQ(right->row, 6);
  EXPECT_EQ(right->col, 32);
  EXPECT_EQ(bottom->row, 11);
  EXPECT_EQ(bottom->col, 12);
  EXPECT_EQ(stack_bottom_up(), (std::vector<Window*>{w, right, bottom}));
  Page expected = pattern_page();
  paint_framed(expected, 5, 10, 20, 4, 0x1F, 0x1E, style_glyphs(2));
  fill_rect(expected, 6, 32, 11, 33, ' ', 0x00);
  fill_rect(expected, 11, 12, 11, 31, ' ', 0x00);
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  EXPECT_EQ(dos_free_paragraphs(), 32768u);
  EXPECT_EQ(wn_close(w), 1);
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
}

TEST(Move, ToTheSamePlaceStillRewritesTheScreen) {
  TestPc pc({.display = Display::cga, .screen = pattern_page()});
  Window* w = wn_create(0, 5, 10, 20, 4, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  const Page shown = pc.page0();
  const long disables = interrupt_counts().disables;
  EXPECT_EQ(wn_move(w, 5, 10), w);
  EXPECT_EQ(interrupt_counts().disables - disables, 2 * text_page::cells);
  EXPECT_TRUE(same_screen(shown, pc.page0()));
}

TEST(Move, OffTheScreenIsRefusedAndChangesNothing) {
  TestPc pc({.screen = pattern_page()});
  Window* plain = wn_create(0, 5, 10, 20, 4, 0x1F, 0x1E, 0, 0);
  Window* shadowed = wn_create(500, 12, 40, 10, 3, 0x2F, 0x2E, 0, 0);
  ASSERT_TRUE(plain && shadowed);
  const Page shown = pc.page0();
  const std::vector<Window*> order = stack_bottom_up();
  struct Case {
    Window* w;
    int row, col;
  } cases[] = {{plain, -1, 0},   {plain, 0, -1},  {plain, 20, 0},  {plain, 0, 59},
               {shadowed, 20, 0}, {shadowed, 0, 67}, {shadowed, 19, 68}};
  for (const Case& c : cases) {
    EXPECT_EQ(wn_move(c.w, c.row, c.col), c.w) << c.row << "," << c.col;
    EXPECT_TRUE(same_screen(shown, pc.page0()));
    EXPECT_EQ(stack_bottom_up(), order);
  }
  EXPECT_EQ(plain->row, 5);
  EXPECT_EQ(shadowed->col, 40);
  // The last places that fit are accepted: 19 + 4 + 2 = 25, 58 + 20 + 2 = 80; with the shadow
  // 19 + 3 + 2 + 1 = 25 and 66 + 10 + 2 + 2 = 80.
  EXPECT_EQ(wn_move(plain, 19, 58), plain);
  EXPECT_EQ(plain->row, 19);
  EXPECT_EQ(wn_move(shadowed, 19, 66), shadowed);
  EXPECT_EQ(shadowed->shadow_bottom->row, 24);
  EXPECT_EQ(shadowed->shadow_right->col, 78);
}

TEST(Restack, CgaGivesTheSameScreensAsEga) {
  std::vector<Page> screens[2];
  for (int run = 0; run < 2; ++run) {
    TestPc pc({.display = run == 0 ? Display::ega : Display::cga, .screen = pattern_page()});
    Three t = open_three();
    Window* s = wn_create(500, 3, 30, 15, 5, 0x5F, 0x5E, 0, 0);
    screens[run].push_back(pc.page0());
    wn_activate(t.x);
    screens[run].push_back(pc.page0());
    wn_move(s, 10, 2);
    screens[run].push_back(pc.page0());
    wn_clr(t.y);
    screens[run].push_back(pc.page0());
    wn_close(t.z);
    screens[run].push_back(pc.page0());
    wn_close(s);
    wn_close(t.x);
    wn_close(t.y);
    screens[run].push_back(pc.page0());
    if (run == 1) {
      EXPECT_EQ(interrupt_counts().enables, interrupt_counts().disables);
      EXPECT_TRUE(interrupts_enabled());
    }
  }
  for (size_t i = 0; i < screens[0].size(); ++i)
    EXPECT_TRUE(same_screen(screens[0][i], screens[1][i])) << "step " << i;
  EXPECT_TRUE(same_screen(pattern_page(), screens[1].back()));
}

TEST(BadHandleDeathTest, NamedByTheOperationThatFindsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    ProbePc pc;  // no window open: a null handle is the top window, so the operation checks it
    EXPECT_BAD_HANDLE(wn_clr(nullptr), "wn_clr");
    EXPECT_BAD_HANDLE(wn_move(nullptr, 1, 1), "wn_move");
    EXPECT_BAD_HANDLE(wn_close(nullptr), "wn_close");
    EXPECT_BAD_HANDLE(wn_check(nullptr, "wn_title"), "wn_title");
  }
  {
    ProbePc pc({.display = Display::cga});
    Window* a = wn_create(0, 1, 1, 10, 3, 0x1F, 0x1E, 0, 0);
    Window* b = wn_create(0, 3, 3, 10, 3, 0x2F, 0x2E, 0, 0);
    ASSERT_TRUE(a && b);
    EXPECT_BAD_HANDLE(wn_activate(nullptr), "wn_activate");
    EXPECT_BAD_HANDLE({ a->check = nullptr; wn_clr(a); }, "wn_activate");  // found on lifting
    EXPECT_BAD_HANDLE({ b->check = nullptr; wn_clr(b); }, "wn_clr");       // the top window
    EXPECT_BAD_HANDLE({ b->check = a->save_buf; wn_close(b); }, "wn_close");
    EXPECT_BAD_HANDLE({ b->check = nullptr; wn_move(b, 2, 2); }, "wn_move");
    EXPECT_BAD_HANDLE(wn_create(7, 0, 0, 5, 2, 0x07, 0x07, 0, 0), "wns_savres");  // page 7
    EXPECT_BAD_HANDLE(wn_create(0, -1, 0, 5, 2, 0x07, 0x07, 0, 0), "wns_savres");
  }
}

TEST(BadHandleDeathTest, CgaDisplayIsTurnedBackOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ProbePc pc({.display = Display::cga});
  detect_display();
  // The report writes 29h to the mode-control register, once (the order against the blanking
  // is not visible from here).
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        std::atexit([] { std::fprintf(stderr, "mode %02X %d\n", mode_control(), mode_control_writes()); });
        wn_clr(nullptr);
      },
      ::testing::ExitedWithCode(1), "mode 29 1");
}

// The same refusals as a user meets them: a show run with 250 paragraphs of DOS memory.
TEST(RestackBinary, ShowWithTooLittleDosMemory) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/install.win",
             "OA 0,2,5,20,6,1,15,1,14,0,0\n"
             "OB 0,5,15,20,6,2,15,2,14,0,0\n"
             "WA\n"          // A is covered: its activation needs a snapshot
             "MB 0,0\n"      // B is on top, but its move needs one too
             "P 0\n"
             "OC 7,0,0,5,2\n");  // page 7: the program ends with the report
  RunResult r = run_winshow({"--headless", "--dos-memory", "250", "--dump", dir + "/out", "-C", dir});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "wns_savres called with a bad handle!!\n");
  Page expected = blank_page(0x07);
  paint_framed(expected, 2, 5, 20, 6, 0x1F, 0x1E, style_glyphs(2));
  paint_framed(expected, 5, 15, 20, 6, 0x2F, 0x2E, style_glyphs(2));
  EXPECT_TRUE(same_screen(expected, read_page(dir + "/out/0001.bin")));
  EXPECT_TRUE(same_screen(blank_page(0x07), read_page(dir + "/out/exit.bin")));
  EXPECT_EQ(read_file(dir + "/out/exit.txt"), "1\n");
}
