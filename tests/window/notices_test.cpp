// What the window manager says it did not do: each refusal, drop and cut is one notice with the
// numbers that explain it, taken at the point where the operation decides; the parts of an
// operation that report for themselves (a shadow's own open, the divider crossing written
// through wn_putca) say nothing; and without a sink nothing is said at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/notice.h"
#include "support/test_pc.h"
#include "window/activate.h"
#include "window/border.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"
#include "window/write.h"

namespace {
std::vector<Notice> heard;
void record(const Notice& n) { heard.push_back(n); }

// Takes the notices for the length of a test.
class Noticed : public ::testing::Test {
 protected:
  Noticed() {
    heard.clear();
    notice_sink = record;
  }
  ~Noticed() override { notice_sink = nullptr; }
};

std::vector<NoticeKind> kinds() {
  std::vector<NoticeKind> k;
  for (const Notice& n : heard) k.push_back(n.kind);
  return k;
}

std::vector<int> numbers(const Notice& n, int count) { return std::vector<int>(n.v, n.v + count); }

using Kinds = std::vector<NoticeKind>;
using Ints = std::vector<int>;
}  // namespace

TEST_F(Noticed, RefusedOpensSayWhy) {
  TestPc pc;
  struct Case {
    int kind, row, col, width, height;
    NoticeKind said;
    Ints v;
  } cases[] = {
      {0, 20, 0, 10, 4, NoticeKind::open_does_not_fit, {20, 0, 10, 4, 2}},
      {1000, 0, 75, 6, 3, NoticeKind::open_does_not_fit, {0, 75, 6, 3, 0}},
      {0, 5, 5, 0, 3, NoticeKind::open_too_small, {0, 3}},
      {500, 20, 0, 10, 3, NoticeKind::shadow_does_not_fit, {20, 0, 10, 3, 2}},
      {500, 0, 70, 7, 3, NoticeKind::shadow_does_not_fit, {0, 70, 7, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.row << "," << c.col);
    heard.clear();
    EXPECT_EQ(wn_create(c.kind, c.row, c.col, c.width, c.height, 0x1F, 0x1F, 0, 0), nullptr);
    // One notice: the shadow's own refusal inside the open is the window's, not a second one.
    ASSERT_EQ(kinds(), Kinds{c.said});
    EXPECT_EQ(numbers(heard[0], int(c.v.size())), c.v);
  }
  // A window that fits says nothing.
  heard.clear();
  EXPECT_NE(wn_create(500, 20, 0, 10, 2, 0x1F, 0x1F, 0, 0), nullptr);
  EXPECT_EQ(kinds(), Kinds{});
}

TEST_F(Noticed, DividersDroppedAtOpenAndWindowsOnOtherPages) {
  TestPc pc;
  ASSERT_NE(wn_create(0, 2, 2, 20, 5, 0x1F, 0x1F, 7, 22), nullptr);
  ASSERT_EQ(kinds(), (Kinds{NoticeKind::divider_dropped, NoticeKind::divider_dropped}));
  EXPECT_EQ(numbers(heard[0], 4), (Ints{0, 7, 6, 2}));
  EXPECT_EQ(numbers(heard[1], 4), (Ints{1, 22, 21, 2}));
  // The last positions that stay (height + 1, width + 1) and none at all say nothing.
  heard.clear();
  ASSERT_NE(wn_create(0, 10, 2, 20, 5, 0x1F, 0x1F, 6, 21), nullptr);
  ASSERT_NE(wn_create(0, 10, 30, 20, 5, 0x1F, 0x1F, 0, 0), nullptr);
  EXPECT_EQ(kinds(), Kinds{});
  // A window without a frame has no dividers; a negative one is dropped too.
  ASSERT_NE(wn_create(1000, 18, 2, 20, 5, 0x1F, 0x1F, 2, 0), nullptr);
  ASSERT_NE(wn_create(0, 18, 30, 20, 3, 0x1F, 0x1F, 0, -1), nullptr);
  ASSERT_EQ(kinds(), (Kinds{NoticeKind::divider_dropped, NoticeKind::divider_dropped}));
  EXPECT_EQ(numbers(heard[0], 4), (Ints{0, 2, 6, 0}));
  EXPECT_EQ(numbers(heard[1], 2), (Ints{1, -1}));
  heard.clear();
  ASSERT_NE(wn_create(3, 1, 1, 10, 2, 0x1F, 0x1F, 0, 0), nullptr);
  ASSERT_EQ(kinds(), Kinds{NoticeKind::open_other_page});
  EXPECT_EQ(heard[0].v[0], 3);
}

TEST_F(Noticed, TextCutAtTheEdgeOrRefusedPointsAtWhatIsLost) {
  TestPc pc;
  Window* w = wn_create(0, 2, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_NE(w, nullptr);
  heard.clear();
  const std::string text = "123456";
  EXPECT_EQ(wn_puts(w, 0, 7, text), 1);
  ASSERT_EQ(kinds(), Kinds{NoticeKind::text_cut});
  EXPECT_EQ(numbers(heard[0], 2), (Ints{10, 7}));
  // The notice names the characters that were not written, in the caller's own text.
  EXPECT_EQ(heard[0].text, "456");
  EXPECT_EQ(heard[0].text.data(), text.data() + 3);

  heard.clear();
  EXPECT_EQ(wn_puts(w, 3, 0, "x"), 0);       // past the last row
  EXPECT_EQ(wn_putsc(w, "x", 4), 0);         // past the row wn_putsc passes on
  EXPECT_EQ(wn_puts(w, 0, 10, "x"), 1);      // at the right edge: nothing fits
  EXPECT_EQ(wn_puts(w, -1, 0, "x"), 1);      // on the frame
  EXPECT_EQ(wn_puts(w, 1, -1, "x"), 1);      // left of the text area
  EXPECT_EQ(wn_puts(w, 1, 0, ""), 1);        // nothing to write, nothing lost
  EXPECT_EQ(wn_puts(w, 2, 0, "0123456789"), 1);  // exactly fits
  ASSERT_EQ(kinds(), (Kinds{NoticeKind::text_row_refused, NoticeKind::text_row_refused, NoticeKind::text_cut,
                            NoticeKind::text_row_outside, NoticeKind::text_starts_left}));
  EXPECT_EQ(numbers(heard[0], 4), (Ints{3, 3, 2, 6}));
  EXPECT_EQ(numbers(heard[1], 3), (Ints{4, 3, 2}));
  EXPECT_EQ(numbers(heard[3], 3), (Ints{-1, 3, 2}));
  EXPECT_EQ(numbers(heard[4], 3), (Ints{-1, 10, 2}));
}

TEST_F(Noticed, TitlesRefusedOrPastTheFrame) {
  TestPc pc;
  Window* w = wn_create(0, 2, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  Window* bare = wn_create(1000, 10, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_TRUE(w && bare);
  heard.clear();
  EXPECT_EQ(wn_title(w, "ABCDEFGHIJKLM", 3), 0);  // 13 > 12
  EXPECT_EQ(wn_title(bare, "x", 2), 0);
  EXPECT_EQ(wn_title(w, "ABCDEFGHIJKL", 3), 1);   // 12 centred: the whole top edge, corners included
  EXPECT_EQ(wn_title(w, "ABCDEFGHIJKL", 1), 1);   // one column left of the frame
  EXPECT_EQ(wn_title(w, "ABCDEFGHIJKL", 5), 1);   // one column right of it
  ASSERT_EQ(kinds(), (Kinds{NoticeKind::title_too_long, NoticeKind::title_no_frame, NoticeKind::title_outside,
                            NoticeKind::title_outside}));
  EXPECT_EQ(numbers(heard[0], 2), (Ints{13, 12}));
  EXPECT_EQ(heard[2].v[0], 0);
  EXPECT_EQ(heard[3].v[0], 1);
}

TEST_F(Noticed, DividersOutOfRangeAndTheCrossingWrittenThroughPutca) {
  TestPc pc;
  // hdiv = height + 1 lies on the bottom edge; setting a vertical divider then puts the crossing
  // back through wn_putca on a row wn_puts refuses: that refusal is the operation's business.
  Window* w = wn_create(0, 2, 2, 10, 3, 0x1F, 0x1F, 4, 0);
  Window* bare = wn_create(1000, 10, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_TRUE(w && bare);
  heard.clear();
  EXPECT_EQ(wn_vdiv(w, 3), w);
  EXPECT_EQ(wn_vdiv(w, 4), w);
  EXPECT_EQ(kinds(), Kinds{});
  EXPECT_EQ(wn_hdiv(w, 4), w);
  EXPECT_EQ(wn_vdiv(w, -1), w);
  EXPECT_EQ(wn_hdiv(bare, 1), bare);
  ASSERT_EQ(kinds(), (Kinds{NoticeKind::divider_out_of_range, NoticeKind::divider_out_of_range,
                            NoticeKind::divider_no_frame}));
  EXPECT_EQ(numbers(heard[0], 3), (Ints{0, 4, 3}));
  EXPECT_EQ(numbers(heard[1], 3), (Ints{1, -1, 10}));
  EXPECT_EQ(heard[2].v[0], 0);
}

TEST_F(Noticed, MovesRefusedOffTheScreenOrForWantOfDosMemory) {
  TestPcOptions o;
  o.dos_paragraphs = 250;  // too little for a snapshot
  TestPc pc(o);
  Window* a = wn_create(500, 2, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_NE(a, nullptr);
  heard.clear();
  EXPECT_EQ(wn_move(a, 20, 0), a);  // with its shadow it needs rows 20 to 25
  ASSERT_EQ(kinds(), Kinds{NoticeKind::move_does_not_fit});
  EXPECT_EQ(numbers(heard[0], 6), (Ints{20, 0, 10, 3, 2, 1}));
  heard.clear();
  EXPECT_EQ(wn_move(a, 3, 3), nullptr);  // a is not on top: it needs a snapshot
  ASSERT_FALSE(heard.empty());
  for (const Notice& n : heard) EXPECT_EQ(n.kind, NoticeKind::no_dos_memory);
  heard.clear();
  EXPECT_EQ(wn_clr(a), 0);
  EXPECT_FALSE(heard.empty());
  for (const Notice& n : heard) EXPECT_EQ(n.kind, NoticeKind::no_dos_memory);
}

TEST(NoticesUnheard, NothingIsSaidWithoutASinkAndHoldingRestoresTheSink) {
  TestPc pc;
  heard.clear();
  ASSERT_EQ(notice_sink, nullptr);
  EXPECT_EQ(wn_create(0, 24, 0, 10, 3, 0x1F, 0x1F, 0, 0), nullptr);
  EXPECT_TRUE(heard.empty());
  notice_sink = record;
  {
    const NoticesHeld quiet;
    EXPECT_EQ(notice_sink, nullptr);
    EXPECT_EQ(wn_create(0, 24, 0, 10, 3, 0x1F, 0x1F, 0, 0), nullptr);
  }
  EXPECT_EQ(notice_sink, record);
  EXPECT_TRUE(heard.empty());
  notice_sink = nullptr;
}
