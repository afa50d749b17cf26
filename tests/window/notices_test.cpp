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

// The kinds heard, each with its fields.
std::vector<NoticeKind> kinds() {
  std::vector<NoticeKind> k;
  for (const Notice& n : heard) k.push_back(n.kind);
  return k;
}

using Kinds = std::vector<NoticeKind>;
}  // namespace

// A notice in a failure message: its words.
void PrintTo(const NoticeKind& kind, std::ostream* os) {
  *os << '"' << notice_words(Notice{kind}, NoticeScene{}) << '"';
}

TEST_F(Noticed, RefusedOpensSayWhy) {
  TestPc pc;
  struct Case {
    int kind, row, col, width, height;
    NoticeKind said;
  } cases[] = {
      {0, 20, 0, 10, 4, OpenDoesNotFit{.row = 20, .col = 0, .width = 10, .height = 4, .border = 2}},
      {1000, 0, 75, 6, 3, OpenDoesNotFit{.row = 0, .col = 75, .width = 6, .height = 3, .border = 0}},
      {0, 5, 5, 0, 3, OpenTooSmall{.width = 0, .height = 3}},
      {500, 20, 0, 10, 3, ShadowDoesNotFit{.row = 20, .col = 0, .width = 10, .height = 3, .border = 2}},
      {500, 0, 70, 7, 3, ShadowDoesNotFit{.row = 0, .col = 70, .width = 7, .height = 3, .border = 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " at " << c.row << "," << c.col);
    heard.clear();
    EXPECT_EQ(wn_create(c.kind, c.row, c.col, c.width, c.height, 0x1F, 0x1F, 0, 0), nullptr);
    // One notice: the shadow's own refusal inside the open is the window's, not a second one.
    EXPECT_EQ(kinds(), (Kinds{c.said}));
  }
  // A window that fits says nothing.
  heard.clear();
  EXPECT_NE(wn_create(500, 20, 0, 10, 2, 0x1F, 0x1F, 0, 0), nullptr);
  EXPECT_EQ(kinds(), Kinds{});
}

TEST_F(Noticed, DividersDroppedAtOpenAndWindowsOnOtherPages) {
  TestPc pc;
  ASSERT_NE(wn_create(0, 2, 2, 20, 5, 0x1F, 0x1F, 7, 22), nullptr);
  EXPECT_EQ(kinds(), (Kinds{DividerDropped{.vertical = false, .position = 7, .limit = 6, .border = 2},
                            DividerDropped{.vertical = true, .position = 22, .limit = 21, .border = 2}}));
  // The last positions that stay (height + 1, width + 1) and none at all say nothing.
  heard.clear();
  ASSERT_NE(wn_create(0, 10, 2, 20, 5, 0x1F, 0x1F, 6, 21), nullptr);
  ASSERT_NE(wn_create(0, 10, 30, 20, 5, 0x1F, 0x1F, 0, 0), nullptr);
  EXPECT_EQ(kinds(), Kinds{});
  // A window without a frame has no dividers; a negative one is dropped too.
  ASSERT_NE(wn_create(1000, 18, 2, 20, 5, 0x1F, 0x1F, 2, 0), nullptr);
  ASSERT_NE(wn_create(0, 18, 30, 20, 3, 0x1F, 0x1F, 0, -1), nullptr);
  EXPECT_EQ(kinds(), (Kinds{DividerDropped{.vertical = false, .position = 2, .limit = 6, .border = 0},
                            DividerDropped{.vertical = true, .position = -1, .limit = 21, .border = 2}}));
  heard.clear();
  ASSERT_NE(wn_create(3, 1, 1, 10, 2, 0x1F, 0x1F, 0, 0), nullptr);
  EXPECT_EQ(kinds(), (Kinds{OpenOtherPage{.page = 3}}));
}

TEST_F(Noticed, TextCutAtTheEdgeOrRefusedPointsAtWhatIsLost) {
  TestPc pc;
  Window* w = wn_create(0, 2, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_NE(w, nullptr);
  heard.clear();
  const std::string text = "123456";
  EXPECT_EQ(wn_puts(w, 0, 7, text), 1);
  ASSERT_EQ(kinds(), (Kinds{TextCut{.width = 10, .col = 7}}));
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
  EXPECT_EQ(kinds(), (Kinds{TextRowRefused{.row = 3, .height = 3, .border = 2, .screen_row = 6},
                            TextRowRefused{.row = 4, .height = 3, .border = 2, .screen_row = 7},
                            TextCut{.width = 10, .col = 10},
                            TextRowOutside{.row = -1, .height = 3, .border = 2},
                            TextStartsLeft{.col = -1, .width = 10, .border = 2}}));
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
  EXPECT_EQ(kinds(), (Kinds{TitleTooLong{.length = 13, .span = 12}, TitleNoFrame{},
                            TitleOutside{.right = false}, TitleOutside{.right = true}}));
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
  EXPECT_EQ(kinds(), (Kinds{DividerOutOfRange{.vertical = false, .position = 4, .limit = 3},
                            DividerOutOfRange{.vertical = true, .position = -1, .limit = 10},
                            DividerNoFrame{.vertical = false}}));
}

TEST_F(Noticed, MovesRefusedOffTheScreenOrForWantOfDosMemory) {
  TestPcOptions o;
  o.dos_paragraphs = 250;  // too little for a snapshot
  TestPc pc(o);
  Window* a = wn_create(500, 2, 2, 10, 3, 0x1F, 0x1F, 0, 0);
  ASSERT_NE(a, nullptr);
  heard.clear();
  EXPECT_EQ(wn_move(a, 20, 0), a);  // with its shadow it needs rows 20 to 25
  EXPECT_EQ(kinds(), (Kinds{MoveDoesNotFit{.row = 20, .col = 0, .width = 10, .height = 3,
                                            .border = 2, .shadow = true}}));
  heard.clear();
  EXPECT_EQ(wn_move(a, 3, 3), nullptr);  // a is not on top: it needs a snapshot
  ASSERT_FALSE(heard.empty());
  for (const Notice& n : heard) EXPECT_TRUE(std::holds_alternative<NoDosMemory>(n.kind)) << testing::PrintToString(n.kind);
  heard.clear();
  EXPECT_EQ(wn_clr(a), 0);
  EXPECT_FALSE(heard.empty());
  for (const Notice& n : heard) EXPECT_TRUE(std::holds_alternative<NoDosMemory>(n.kind)) << testing::PrintToString(n.kind);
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
