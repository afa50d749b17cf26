// The CGA's retrace-synchronised copy against the emulated status register: what is copied,
// when it is copied, and that interrupts are given back every time.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/text_page.h"
#include "platform/adapter.h"
#include "platform/memory.h"
#include "screen/retrace_copy.h"
#include "support/test_pc.h"

namespace {
uint8_t status_now(TestPc& pc) { return status_at(pc.host().now_us() * 1000); }

// Lets time pass until the status register, read again and again, shows WANT under MASK.
void wait_for(uint8_t mask, uint8_t want) {
  while ((read_status() & mask) != want) {
  }
}
}  // namespace

TEST(RetraceCopy, OddCountLeavesTheLastByteInBothModes) {
  for (uint8_t mode : {uint8_t(1), uint8_t(8)}) {
    TestPc pc({.display = Display::cga});
    blit_mode = mode;
    std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) poke8(0x2000, uint16_t(i), 0xEE);
    retrace_copy(far_buf(src.data(), src.size()), far_mem(0x2000, 0), 7);
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(peek8(0x2000, uint16_t(i)), i < 6 ? i + 1 : 0xEE) << "mode " << int(mode) << " byte " << i;
    const InterruptCounts n = interrupt_counts();
    EXPECT_EQ(n.disables, mode == 1 ? 3 : 1);  // one per word, or one for the whole block
    EXPECT_EQ(n.enables, n.disables);
    EXPECT_TRUE(interrupts_enabled());
  }
}

TEST(RetraceCopy, CountZeroReadsNoStatusAndKeepsInterrupts) {
  for (uint8_t mode : {uint8_t(1), uint8_t(8)}) {
    TestPc pc({.display = Display::cga});
    blit_mode = mode;
    uint8_t src[2] = {9, 9}, dst[2] = {0, 0};
    const uint64_t before = pc.host().now_us();
    retrace_copy(far_buf(src, 2), far_buf(dst, 2), 0);
    EXPECT_EQ(pc.host().now_us(), before) << "the status register was read";
    EXPECT_EQ(interrupt_counts().disables, 0);
    EXPECT_EQ(dst[0], 0);
  }
}

TEST(RetraceCopy, BlockModeSkipsAVerticalRetraceUnderWayAndCopiesInTheNext) {
  TestPc pc({.display = Display::cga});
  blit_mode = 8;
  wait_for(status_vertical_retrace, 0);
  wait_for(status_vertical_retrace, status_vertical_retrace);  // a vertical retrace has begun
  const uint64_t start = pc.host().now_us();
  std::vector<uint8_t> src(text_page::row_bytes, 0x5A), dst(text_page::row_bytes, 0);
  retrace_copy(far_buf(src.data(), src.size()), far_buf(dst.data(), dst.size()), text_page::row_bytes);
  EXPECT_EQ(dst, src);
  // The copy waited out the rest of this retrace and the drawn part of the next frame
  // (262 - 16 lines of 63.7 us, about 15.7 ms) ...
  EXPECT_GT(pc.host().now_us() - start, 15000u);
  // ... and took place while the last status read showed the next vertical retrace.
  EXPECT_TRUE(status_now(pc) & status_vertical_retrace);
  EXPECT_EQ(interrupt_counts().disables, 1);
  EXPECT_EQ(interrupt_counts().enables, 1);
}

TEST(RetraceCopy, WordModeWaitsForTheNextHorizontalRetrace) {
  TestPc pc({.display = Display::cga});
  blit_mode = 1;
  uint8_t src[2] = {0x12, 0x34}, dst[2] = {};
  // In the drawn part of a line: the copy comes at the next retrace, within one line.
  wait_for(status_retrace | status_vertical_retrace, 0);
  uint64_t start = pc.host().now_us();
  retrace_copy(far_buf(src, 2), far_buf(dst, 2), 2);
  EXPECT_EQ(dst[0], 0x12);
  EXPECT_EQ(dst[1], 0x34);
  EXPECT_TRUE(status_now(pc) & status_retrace);
  EXPECT_LT(pc.host().now_us() - start, 64u);

  // At the start of a horizontal retrace: that one is let pass, the copy waits for the next,
  // after the drawn part of the following line (44.7 us).
  wait_for(status_retrace | status_vertical_retrace, 0);
  wait_for(status_retrace | status_vertical_retrace, status_retrace);
  start = pc.host().now_us();
  dst[0] = dst[1] = 0;
  retrace_copy(far_buf(src, 2), far_buf(dst, 2), 2);
  EXPECT_EQ(dst[0], 0x12);
  EXPECT_GT(pc.host().now_us() - start, 44u);
  EXPECT_TRUE(status_now(pc) & status_retrace);

  // During a vertical retrace the word goes at once, after a single status read.
  wait_for(status_vertical_retrace, status_vertical_retrace);
  start = pc.host().now_us();
  dst[0] = 0;
  retrace_copy(far_buf(src, 2), far_buf(dst, 2), 2);
  EXPECT_EQ(dst[0], 0x12);
  EXPECT_EQ(pc.host().now_us() - start, clock_step_us);
  EXPECT_EQ(interrupt_counts().enables, interrupt_counts().disables);
  EXPECT_TRUE(interrupts_enabled());
}

TEST(PlainCopy, CopiesEveryByteWithoutTheAdapter) {
  TestPc pc({.display = Display::cga});
  std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7}, dst(8, 0xEE);
  const uint64_t before = pc.host().now_us();
  plain_copy(far_buf(src.data(), 7), far_buf(dst.data(), 8), 7);
  EXPECT_EQ(dst, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 0xEE}));
  EXPECT_EQ(pc.host().now_us(), before);
}

// A copy in step with the retrace turns the interrupts off and on again in pairs, in either blit
// mode, and polls the adapter as it goes.
TEST(RetraceCopy, LeavesInterruptsBalanced) {
  TestPc pc({.display = Display::cga});
  uint8_t row[text_page::row_bytes];
  for (int i = 0; i < text_page::row_bytes; ++i) row[i] = uint8_t(i);
  for (uint8_t mode : {uint8_t(1), uint8_t(0)}) {
    blit_mode = mode;
    uint64_t before = pc.host().now_us();
    retrace_copy(far_buf(row, sizeof row), far_mem(0xB800, text_page::row_bytes), text_page::row_bytes);
    EXPECT_GT(pc.host().now_us(), before) << "blit mode " << int(mode);  // it polled 3DAh
    EXPECT_EQ(peek8(0xB800, text_page::row_bytes + 77), 77);
    InterruptCounts c = interrupt_counts();
    EXPECT_GT(c.disables, 0) << "blit mode " << int(mode);
    EXPECT_EQ(c.disables, c.enables) << "blit mode " << int(mode);
    EXPECT_TRUE(interrupts_enabled());
  }
}
