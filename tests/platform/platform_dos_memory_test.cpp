// The DOS memory arena: first fit, splitting, merging and the three errors.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/dos_memory.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "support/test_pc.h"

namespace {
// The arena's first control block is at 0800h, so its first block starts at 0801h; a block of
// N paragraphs at S is followed by the control block at S + N and the next block at S + N + 1.
constexpr uint16_t first_block = dos_arena_segment + 1;

uint16_t alloc_ok(uint16_t count) {
  DosAlloc a = alloc_paragraphs(count);
  EXPECT_EQ(a.error, 0) << "alloc " << count;
  return a.segment;
}
}  // namespace

TEST(PlatformDosMemory, BlocksComeFromTheStartOfTheArenaOneAfterAnother) {
  TestPc pc({.dos_paragraphs = 1000});
  EXPECT_EQ(dos_free_paragraphs(), 1000u);
  uint16_t a = alloc_ok(100);
  uint16_t b = alloc_ok(200);
  uint16_t c = alloc_ok(1);
  EXPECT_EQ(a, first_block);
  EXPECT_EQ(b, a + 100 + 1);
  EXPECT_EQ(c, b + 200 + 1);
  // Three control blocks used up three more paragraphs.
  EXPECT_EQ(dos_free_paragraphs(), 1000u - 301 - 3);
  // The control block before a block: "M", the owner, the size.
  EXPECT_EQ(peek8(uint16_t(b - 1), 0), 'M');
  EXPECT_NE(peek16(uint16_t(b - 1), 1), 0);
  EXPECT_EQ(peek16(uint16_t(b - 1), 3), 200);
}

TEST(PlatformDosMemory, TooLargeARequestGivesErrorEightWithTheLargestFreeBlock) {
  TestPc pc({.dos_paragraphs = 1000});
  DosAlloc all = alloc_paragraphs(0xFFFE);
  EXPECT_EQ(all.error, dos_error_no_memory);
  EXPECT_EQ(all.largest, 1000);
  EXPECT_EQ(alloc_paragraphs(1001).error, dos_error_no_memory);

  uint16_t a = alloc_ok(100);
  uint16_t b = alloc_ok(100);
  uint16_t c = alloc_ok(100);
  (void)a;
  (void)c;
  // Free: a hole of 100 between a and c, and the 697 paragraphs after c.
  ASSERT_EQ(free_paragraphs(b), 0);
  DosAlloc r = alloc_paragraphs(0xFFFE);
  EXPECT_EQ(r.error, dos_error_no_memory);
  EXPECT_EQ(r.largest, 697);
  EXPECT_EQ(r.segment, 0);
  // A failed request takes nothing.
  EXPECT_EQ(dos_free_paragraphs(), 797u);
}

TEST(PlatformDosMemory, AllocationIsFirstFit) {
  TestPc pc({.dos_paragraphs = 1000});
  uint16_t a = alloc_ok(100);
  uint16_t b = alloc_ok(100);
  uint16_t c = alloc_ok(100);
  ASSERT_EQ(free_paragraphs(b), 0);
  // The hole at b is the first block large enough, though the rest of the arena is larger.
  uint16_t d = alloc_ok(50);
  EXPECT_EQ(d, b);
  // The remaining 49 paragraphs of the hole are too few for 60: it comes after c.
  uint16_t e = alloc_ok(60);
  EXPECT_EQ(e, c + 100 + 1);
  // 49 fit exactly into what is left of the hole.
  uint16_t f = alloc_ok(49);
  EXPECT_EQ(f, d + 50 + 1);
  (void)a;
}

TEST(PlatformDosMemory, FreedBlocksMergeWithBothNeighbours) {
  struct Order {
    const char* name;
    int first, second, third;  // indices into the blocks a, b, c
  } orders[] = {{"a b c", 0, 1, 2}, {"c b a", 2, 1, 0}, {"a c b", 0, 2, 1}, {"b a c", 1, 0, 2}};
  for (const Order& o : orders) {
    TestPc pc({.dos_paragraphs = 1000});
    uint16_t blocks[3] = {alloc_ok(100), alloc_ok(100), alloc_ok(100)};
    EXPECT_EQ(free_paragraphs(blocks[o.first]), 0) << o.name;
    EXPECT_EQ(free_paragraphs(blocks[o.second]), 0) << o.name;
    EXPECT_EQ(free_paragraphs(blocks[o.third]), 0) << o.name;
    // All one block again: the whole arena can be had at its start.
    EXPECT_EQ(dos_free_paragraphs(), 1000u) << o.name;
    DosAlloc whole = alloc_paragraphs(1000);
    EXPECT_EQ(whole.error, 0) << o.name;
    EXPECT_EQ(whole.segment, first_block) << o.name;
  }
}

TEST(PlatformDosMemory, TwoAdjacentHolesServeARequestLargerThanEither) {
  TestPc pc({.dos_paragraphs = 400});
  uint16_t a = alloc_ok(100);
  uint16_t b = alloc_ok(100);
  uint16_t c = alloc_ok(100);
  (void)c;
  ASSERT_EQ(free_paragraphs(a), 0);
  ASSERT_EQ(free_paragraphs(b), 0);
  // a and b with b's control block make 201 paragraphs; the arena's tail holds only 97.
  EXPECT_EQ(alloc_paragraphs(0xFFFE).largest, 201);
  uint16_t d = alloc_ok(201);
  EXPECT_EQ(d, first_block);
}

TEST(PlatformDosMemory, FreeingASegmentThatStartsNoAllocatedBlockIsErrorNine) {
  TestPc pc({.dos_paragraphs = 1000});
  uint16_t a = alloc_ok(100);
  uint16_t b = alloc_ok(100);
  struct Case {
    uint16_t segment;
    const char* what;
  } cases[] = {
      {uint16_t(a + 1), "inside a block"},
      {uint16_t(b - 1), "a control block"},
      {dos_arena_segment, "the first control block"},
      {uint16_t(b + 101), "the free rest of the arena"},
      {0x1234, "somewhere in the arena"},
      {0xB800, "video memory"},
      {0x0000, "segment 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(free_paragraphs(c.segment), dos_error_bad_block) << c.what;
  EXPECT_EQ(free_paragraphs(a), 0);
  EXPECT_EQ(free_paragraphs(a), dos_error_bad_block) << "freed twice";
  EXPECT_EQ(free_paragraphs(b), 0);
}

TEST(PlatformDosMemory, ADamagedChainIsErrorSeven) {
  {
    TestPc pc({.dos_paragraphs = 1000});
    poke8(dos_arena_segment, 0, 'X');
    EXPECT_EQ(alloc_paragraphs(10).error, dos_error_arena_damaged);
    EXPECT_EQ(free_paragraphs(first_block), dos_error_arena_damaged);
  }
  {
    // Damage in the middle of the chain is found when the chain is walked past it.
    TestPc pc({.dos_paragraphs = 1000});
    uint16_t a = alloc_ok(100);
    uint16_t b = alloc_ok(100);
    poke8(uint16_t(b - 1), 0, 0);
    DosAlloc r = alloc_paragraphs(500);
    EXPECT_EQ(r.error, dos_error_arena_damaged);
    EXPECT_EQ(r.segment, 0);
    EXPECT_EQ(free_paragraphs(b), dos_error_arena_damaged);
    (void)a;
  }
  {
    // A size that runs the chain out of the arena.
    TestPc pc({.dos_paragraphs = 1000});
    uint16_t a = alloc_ok(100);
    poke16(uint16_t(a - 1), 3, 0xF000);
    EXPECT_EQ(alloc_paragraphs(500).error, dos_error_arena_damaged);
  }
}

TEST(PlatformDosMemory, ArenaSizeComesFromTheConfiguration) {
  {
    TestPc pc({.dos_paragraphs = 0});
    DosAlloc r = alloc_paragraphs(1);
    EXPECT_EQ(r.error, dos_error_no_memory);
    EXPECT_EQ(r.largest, 0);
  }
  {
    TestPc pc({.dos_paragraphs = uint16_t(dos_paragraphs_max)});
    EXPECT_EQ(dos_free_paragraphs(), dos_paragraphs_max);
    // The whole arena lies below video memory.
    uint16_t s = alloc_ok(uint16_t(dos_paragraphs_max));
    EXPECT_LE(uint32_t(s) + dos_paragraphs_max, 0xA000u);
  }
  {
    TestPc pc;  // default 32768
    EXPECT_EQ(alloc_paragraphs(0xFFFE).largest, 32768);
  }
}
