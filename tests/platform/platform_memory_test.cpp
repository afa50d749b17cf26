// The real-mode address space: every segment:offset pair inside it, far addresses checked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "host/text_page.h"
#include "platform/memory.h"
#include "support/test_pc.h"

TEST(PlatformMemory, LinearAddressIsSegmentTimesSixteenPlusOffset) {
  EXPECT_EQ(linear(0x0040, 0x006C), 0x0046Cu);
  EXPECT_EQ(linear(0xB800, 0x0000), 0xB8000u);
  EXPECT_EQ(linear(0xB000, 0x0FA0), 0xB0FA0u);
  EXPECT_EQ(linear(0xFFFF, 0xFFFF), 0x10FFEFu);
  // The highest pair still lies inside the space.
  EXPECT_LT(linear(0xFFFF, 0xFFFF), memory_size);
}

TEST(PlatformMemory, FarBytesRefusesRangesPastTheEndOfMemory) {
  TestPc pc;
  // FFFF:FFFF is 10FFEFh: 17 bytes reach exactly the end of the 10FFF0h..110000h space.
  EXPECT_EQ(far_bytes(far_mem(0xFFFF, 0xFFFF), 1), memory_base() + 0x10FFEF);
  EXPECT_NE(far_bytes(far_mem(0xFFFF, 0xFFFF), 17), nullptr);
  EXPECT_EQ(far_bytes(far_mem(0xFFFF, 0xFFFF), 18), nullptr);
  EXPECT_EQ(far_bytes(far_mem(0x0000, 0x0000), memory_size), memory_base());
  EXPECT_EQ(far_bytes(far_mem(0x0000, 0x0001), memory_size), nullptr);
  EXPECT_EQ(far_bytes(far_mem(0xB800, 0x0000), text_page::page_bytes), memory_base() + 0xB8000);
}

TEST(PlatformMemory, FarBytesRefusesRangesPastTheEndOfABuffer) {
  TestPc pc;
  uint8_t buf[10] = {};
  FarAddr a = far_buf(buf, sizeof buf);
  EXPECT_EQ(far_bytes(a, 10), buf);
  EXPECT_EQ(far_bytes(a, 11), nullptr);
  FarAddr mid = far_add(a, 5);
  EXPECT_EQ(far_bytes(mid, 5), buf + 5);
  EXPECT_EQ(far_bytes(mid, 6), nullptr);
  EXPECT_EQ(far_bytes(far_add(a, 10), 0), buf + 10);
  EXPECT_EQ(far_bytes(far_add(a, 11), 0), nullptr);
  // A buffer address never falls back on emulated memory.
  EXPECT_EQ(far_bytes(far_buf(buf, 0), 1), nullptr);
}

TEST(PlatformMemory, FarAddWrapsTheOffsetWithinItsSegment) {
  FarAddr a = far_add(far_mem(0x1234, 0xFFFE), 3);
  EXPECT_EQ(a.seg, 0x1234);
  EXPECT_EQ(a.off, 0x0001);
  EXPECT_EQ(a.buf, nullptr);
}

TEST(PlatformMemory, PeekAndPokeReachTheLastByteOfTheSpace) {
  TestPc pc;
  poke8(0xFFFF, 0xFFFF, 0x5A);
  EXPECT_EQ(memory_base()[0x10FFEF], 0x5A);
  EXPECT_EQ(peek8(0xFFFF, 0xFFFF), 0x5A);
  // The byte below it through another segment:offset pair (FFFE:FFFF + 16 = FFFF:FFFF).
  poke8(0xFFFE, 0xFFFF, 0x33);
  EXPECT_EQ(peek8(0xFFFF, 0xFFEF), 0x33);
  EXPECT_EQ(memory_base()[0x10FFDF], 0x33);

  // A word at offset FFFFh wraps to offset 0 of the same segment, as the 8086 does.
  poke16(0xFFFF, 0xFFFF, 0xABCD);
  EXPECT_EQ(memory_base()[0x10FFEF], 0xCD);
  EXPECT_EQ(memory_base()[0x0FFFF0], 0xAB);
  EXPECT_EQ(peek16(0xFFFF, 0xFFFF), 0xABCD);

  poke32(0xFFFF, 0xFFFE, 0x11223344);
  EXPECT_EQ(peek32(0xFFFF, 0xFFFE), 0x11223344u);
  EXPECT_EQ(memory_base()[0x10FFEE], 0x44);
  EXPECT_EQ(memory_base()[0x10FFEF], 0x33);
  EXPECT_EQ(memory_base()[0x0FFFF0], 0x22);
  EXPECT_EQ(memory_base()[0x0FFFF1], 0x11);
}

// Words and double words at every offset near a segment's end: the bytes that do not fit wrap to
// its start, one by one, wherever the split falls; the others lie in place.
TEST(PlatformMemory, WordsWrapAtTheEndOfTheirSegmentWhereverTheySplit) {
  TestPc pc;
  for (uint16_t off = 0xFFF8; off != 0; ++off) {
    std::memset(memory_base() + linear(0x3000, 0), 0, 0x10000);
    poke32(0x3000, off, 0xA1B2C3D4);
    const uint8_t bytes[4] = {0xD4, 0xC3, 0xB2, 0xA1};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(memory_base()[linear(0x3000, uint16_t(off + i))], bytes[i]) << off << " byte " << i;
    EXPECT_EQ(peek32(0x3000, off), 0xA1B2C3D4u) << off;
    EXPECT_EQ(peek16(0x3000, uint16_t(off + 2)), 0xA1B2) << off;
    poke16(0x3000, off, 0x5566);
    EXPECT_EQ(memory_base()[linear(0x3000, off)], 0x66) << off;
    EXPECT_EQ(memory_base()[linear(0x3000, uint16_t(off + 1))], 0x55) << off;
    EXPECT_EQ(peek16(0x3000, off), 0x5566) << off;
  }
}

// A reset leaves no byte of what the PC wrote anywhere: in the pages it always uses, in the ones
// it may use, at both ends of the space.
TEST(PlatformMemory, ResetZeroesEveryByteWhereverItWasWritten) {
  TestPc pc;
  const uint32_t places[] = {0x0, 0x46C, 0xFFF, 0x1000, 0x8000, 0x9FFFF, 0xAFFFF, 0xB0000,
                             0xB8FA0, 0xBFFFF, 0xC0000, 0xFFFF0, memory_size - 1};
  for (int round = 0; round < 3; ++round) {
    for (uint32_t at : places) memory_base()[at] = 0xA5;
    memory_reset();
    for (uint32_t at : places) EXPECT_EQ(memory_base()[at], 0) << std::hex << at << " round " << round;
  }
}

TEST(PlatformMemory, WordsAreLittleEndian) {
  TestPc pc;
  poke32(0x2000, 0x0010, 0xDEADBEEF);
  EXPECT_EQ(peek8(0x2000, 0x0010), 0xEF);
  EXPECT_EQ(peek8(0x2000, 0x0013), 0xDE);
  EXPECT_EQ(peek16(0x2000, 0x0012), 0xDEAD);
  EXPECT_EQ(peek16(0x2001, 0x0000), 0xBEEF);  // 2001:0000 is 2000:0010
}
