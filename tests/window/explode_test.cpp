// The exploding open, frame by frame. On a CGA every row written waits for the retrace, and
// every status read lets the probe host see the screen, so the screen after each frame is seen
// before the next frame starts; on an EGA time passes during the open only at reads of the tick
// count, so what is seen there is the calibration and the pauses, each with its screen.
#include <gtest/gtest.h>

#include <vector>

#include "support/probe_pc.h"
#include "support/screen_compare.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window_model.h"

namespace {
constexpr int Y = 5, X = 10, W = 16;
constexpr uint8_t A = 0x1F, BA = 0x4E;
constexpr uint8_t horizontal = 0xCD, vertical = 0xBA;  // style 2

struct Frame {
  int top, bottom, left, right;  // offsets from Y and X
};

// The loop frames of each height, worked out from the middle row outwards.
std::vector<Frame> loop_frames(int height) {
  switch (height) {
    case 2: return {{1, 1, 1, W - 1}};
    case 3: return {{1, 2, 1, W - 1}};
    case 4: return {{2, 2, 2, W - 2}, {1, 3, 1, W - 1}};
    case 5: return {{2, 3, 2, W - 2}, {1, 4, 1, W - 1}};
    case 6: return {{3, 3, 3, W - 3}, {2, 4, 2, W - 2}, {1, 5, 1, W - 1}};
    case 7: return {{3, 4, 3, W - 3}, {2, 5, 2, W - 2}, {1, 6, 1, W - 1}};
  }
  return {};
}

// Vertical bars at columns l and r on rows s down to t + 1, s being bt (or t + 1 for a frame
// of one row).
void bars(Page& p, int t, int bt, int l, int r) {
  const int s = bt == t ? t + 1 : bt;
  for (int row = s; row >= t + 1; --row) {
    set_cell(p, row, l, vertical, BA);
    set_cell(p, row, r, vertical, BA);
  }
}

void paint_loop_frame(Page& p, const Frame& f) {
  const int t = Y + f.top, bt = Y + f.bottom, l = X + f.left, r = X + f.right;
  fill_rect(p, t, l, bt, r, ' ', A);
  for (int c = l; c <= r; ++c) {
    set_cell(p, t, c, horizontal, BA);
    set_cell(p, bt, c, horizontal, BA);
  }
  bars(p, t, bt, l, r);
}

// The closing frame of an odd height: runs on rows Y and Y + H.
void paint_closing_frame(Page& p, int H) {
  fill_rect(p, Y, X, Y + H, X + W, ' ', A);
  for (int c = X; c <= X + W + 1; ++c) {
    set_cell(p, Y, c, horizontal, BA);
    set_cell(p, Y + H, c, horizontal, BA);
  }
  bars(p, Y + 1, Y + H - 1, X + 1, X + W - 1);
  bars(p, Y, Y + H + 1, X, X + W + 1);
}

// The screens after each frame, in order, from the screen BASE.
std::vector<Page> screens_after_frames(const Page& base, int H) {
  std::vector<Page> out;
  Page p = base;
  for (const Frame& f : loop_frames(H)) {
    paint_loop_frame(p, f);
    out.push_back(p);
  }
  if (H % 2) {
    paint_closing_frame(p, H);
    out.push_back(p);
  }
  return out;
}

Page finished(int H) {
  Page p = pattern_page();
  paint_framed(p, Y, X, W, H, A, BA, style_glyphs(2));
  return p;
}
}  // namespace

TEST(Explode, EveryFrameOfHeightsTwoToSevenIsShownInOrder) {
  for (int H = 2; H <= 7; ++H) {
    SCOPED_TRACE(testing::Message() << "height " << H);
    ProbePc pc({.display = Display::cga, .screen = pattern_page()});
    pc.host().recording = true;
    Window* w = wn_create(800, Y, X, W, H, A, BA, 0, 0);
    pc.host().recording = false;
    ASSERT_NE(w, nullptr);
    const std::vector<Page> frames = screens_after_frames(pattern_page(), H);
    EXPECT_EQ(frames.size(), size_t(H / 2 + H % 2));
    size_t k = 0;
    for (const SeenScreen& s : pc.host().seen)
      if (k < frames.size() && s.page == frames[k]) ++k;
    if (k < frames.size()) {
      ADD_FAILURE() << "frame " << k + 1 << " of " << frames.size() << " was never shown";
      if (!pc.host().seen.empty()) {
        EXPECT_TRUE(same_screen(frames[k], pc.host().seen.back().page));
      }
    }
    EXPECT_TRUE(same_screen(finished(H), pc.page0()));
  }
}

TEST(Explode, PausesFollowEverySecondFrameAndCalibrationHappensOnce) {
  for (int H = 2; H <= 7; ++H) {
    SCOPED_TRACE(testing::Message() << "height " << H);
    ProbePc pc({.screen = pattern_page()});
    pc.host().recording = true;
    ASSERT_NE(wn_create(800, Y, X, W, H, A, BA, 0, 0), nullptr);
    pc.host().recording = false;
    // One tick is 65536 / 1193182 s = 54925 us, 5492.5 reads of 10 us each.
    EXPECT_GE(explode_calibration, 5492u);
    EXPECT_LE(explode_calibration, 5493u);
    const long q = long(explode_calibration / 5);
    const std::vector<Page> frames = screens_after_frames(pattern_page(), H);
    std::vector<SeenScreen> seen = pc.host().seen;
    // The calibration reads on the screen from before the open, then one pause after the
    // 2nd frame (heights 4 to 7) on the screen that frame left.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(same_screen(pattern_page(), seen[0].page));
    EXPECT_GT(seen[0].moments, 5492);
    const size_t pauses = H >= 4 ? 1 : 0;
    ASSERT_EQ(seen.size(), 1 + pauses);
    if (pauses) {
      EXPECT_EQ(seen[1].moments, q);
      EXPECT_TRUE(same_screen(frames[1], seen[1].page));
    }

    // A second exploding open measures nothing: only its pause lets time pass.
    const uint32_t calibration = explode_calibration;
    Window* first = top_window;
    wn_close(first);
    pc.host().seen.clear();
    pc.host().recording = true;
    ASSERT_NE(wn_create(800, Y, X, W, H, A, BA, 0, 0), nullptr);
    pc.host().recording = false;
    EXPECT_EQ(explode_calibration, calibration);
    ASSERT_EQ(pc.host().seen.size(), pauses);
    if (pauses) {
      EXPECT_EQ(pc.host().seen[0].moments, q);
      EXPECT_TRUE(same_screen(frames[1], pc.host().seen[0].page));
    }
    EXPECT_TRUE(same_screen(finished(H), pc.page0()));
  }
}

TEST(Explode, FramesWithoutWidthAreLeftOut) {
  ProbePc pc({.screen = pattern_page()});
  // Width 2, height 7: the frames at n = 3 and n = 2 would be narrower than one column.
  Window* w = wn_create(800, 3, 3, 2, 7, A, BA, 0, 0);
  ASSERT_NE(w, nullptr);
  Page expected = pattern_page();
  paint_framed(expected, 3, 3, 2, 7, A, BA, style_glyphs(2));
  EXPECT_TRUE(same_screen(expected, pc.page0()));
  EXPECT_EQ(wn_close(w), 1);
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
}
