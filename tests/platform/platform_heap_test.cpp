// The program's heap: zeroed, aligned, separate blocks of every size it gives; its limit; pages
// of emptied slabs handed back; and the faults it refuses.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "platform/heap.h"

namespace {
// Starts and ends every test with an empty heap.
class Heap : public ::testing::Test {
 protected:
  void SetUp() override { heap_reset(); }
  void TearDown() override { heap_reset(); }
};

bool all_zero(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return std::all_of(b, b + n, [](uint8_t v) { return v == 0; });
}

// How many of the pages holding the first byte of each of BLOCKS are resident.
size_t resident_pages(const std::vector<uint8_t*>& blocks) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  std::vector<uintptr_t> pages;
  for (uint8_t* b : blocks) pages.push_back(reinterpret_cast<uintptr_t>(b) & ~(page - 1));
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  size_t resident = 0;
  for (uintptr_t p : pages) {
    unsigned char in = 0;
    EXPECT_EQ(mincore(reinterpret_cast<void*>(p), page, &in), 0);
    resident += in & 1;
  }
  return resident;
}
}  // namespace

TEST_F(Heap, GivesZeroedAlignedBlocksThatDoNotOverlap) {
  // Several blocks of each size, written full, side by side; sizes at the edges of classes.
  const size_t sizes[] = {0, 1, 15, 16, 17, 80, 96, 128, 129, 1000, 1024, 1025, 4000, 8184,
                          20000, heap_max_block};
  struct Taken {
    uint8_t* p;
    size_t n;
  };
  std::vector<Taken> taken;
  size_t bytes = 0;
  for (int round = 0; round < 3; ++round) {
    for (size_t n : sizes) {
      SCOPED_TRACE(n);
      uint8_t* p = static_cast<uint8_t*>(heap_take(n));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
      EXPECT_TRUE(all_zero(p, n));
      std::memset(p, 0xA5 ^ int(taken.size()), n);
      taken.push_back({p, n});
      bytes += n;
    }
  }
  std::sort(taken.begin(), taken.end(), [](const Taken& a, const Taken& b) { return a.p < b.p; });
  for (size_t i = 0; i + 1 < taken.size(); ++i)
    EXPECT_LE(taken[i].p + taken[i].n, taken[i + 1].p) << "blocks " << i << " and " << i + 1;
  EXPECT_EQ(heap_use().blocks, taken.size());
  EXPECT_EQ(heap_use().bytes, bytes);
  EXPECT_EQ(heap_use().takes, taken.size());
  EXPECT_EQ(heap_take(heap_max_block + 1), nullptr);
  EXPECT_EQ(heap_use().takes, taken.size()) << "a refused take is not counted";
  for (const Taken& t : taken) heap_give(t.p);
  EXPECT_EQ(heap_use().blocks, 0u);
  EXPECT_EQ(heap_use().bytes, 0u);
  EXPECT_EQ(heap_use().peak_bytes, bytes);
}

TEST_F(Heap, ABlockGivenBackComesBackZeroed) {
  for (size_t n : {size_t(80), size_t(1024), size_t(4000)}) {
    SCOPED_TRACE(n);
    void* a = heap_take(n);
    std::memset(a, 0xFF, n);
    heap_give(a);
    void* b = heap_take(n);
    EXPECT_EQ(b, a) << "the block given back last is given out first";
    EXPECT_TRUE(all_zero(b, n));
    heap_give(b);
  }
}

TEST_F(Heap, ManyBlocksInAnyOrderAcrossSlabsAndRegions) {
  // 5,000 blocks of 4 KB run past the first region of 16 MB; each keeps what was written into it
  // while the others come and go, and all of them given back in a random order leave nothing.
  std::mt19937 random(7);
  std::vector<uint32_t*> blocks;
  for (uint32_t i = 0; i < 5000; ++i) {
    uint32_t* p = static_cast<uint32_t*>(heap_take(4000));
    ASSERT_NE(p, nullptr) << i;
    p[0] = i;
    p[999] = ~i;
    blocks.push_back(p);
  }
  std::shuffle(blocks.begin(), blocks.end(), random);
  for (size_t k = 0; k < blocks.size() / 2; ++k) heap_give(blocks[k]);
  blocks.erase(blocks.begin(), blocks.begin() + long(blocks.size() / 2));
  for (uint32_t i = 0; i < 1000; ++i) {  // the freed room is used again
    uint32_t* p = static_cast<uint32_t*>(heap_take(4000));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_zero(p, 4000));
    p[0] = 5000 + i;
    p[999] = ~(5000 + i);
    blocks.push_back(p);
  }
  for (uint32_t* p : blocks) ASSERT_EQ(p[999], ~p[0]) << "block " << p[0];
  std::shuffle(blocks.begin(), blocks.end(), random);
  for (uint32_t* p : blocks) heap_give(p);
  EXPECT_EQ(heap_use().blocks, 0u);
  EXPECT_EQ(heap_use().takes, 6000u);
}

TEST_F(Heap, TakingAndGivingBackTouchesNothingAndEmptiedSlabsHandTheirPagesBack) {
  // 256 blocks of 4 KB: 16 slabs. Taken and given back unwritten, not a page is resident.
  std::vector<uint8_t*> blocks;
  for (int i = 0; i < 256; ++i) blocks.push_back(static_cast<uint8_t*>(heap_take(4096 - 64)));
  for (uint8_t* b : blocks) heap_give(b);
  EXPECT_EQ(resident_pages(blocks), 0u);
  // Written and given back, the slabs empty one after another; one stays with the class and the
  // others' pages go back to the kernel.
  for (uint8_t*& b : blocks) {
    b = static_cast<uint8_t*>(heap_take(4096 - 64));
    b[0] = 1;
  }
  EXPECT_EQ(resident_pages(blocks), 256u);
  for (uint8_t* b : blocks) heap_give(b);
  EXPECT_LE(resident_pages(blocks), 16u) << "pages kept by more than one emptied slab";
}

TEST_F(Heap, TakesFailPastTheLimitAndSucceedAgainBelowIt) {
  heap_limit(3000);
  void* a = heap_take(1000);
  void* b = heap_take(2000);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(heap_take(1), nullptr);
  EXPECT_NE(heap_take(0), nullptr) << "nothing asked fits any limit";
  heap_give(a);
  EXPECT_EQ(heap_take(1001), nullptr);
  void* c = heap_take(1000);
  EXPECT_NE(c, nullptr);
  heap_reset();
  EXPECT_NE(heap_take(heap_max_block), nullptr)
      << "a reset lifts the limit";
  EXPECT_EQ(heap_use().takes, 1u);
}

TEST(HeapDeathTest, RefusesWhatItDidNotGiveAndWhatIsNotOut) {
  heap_reset();
  int on_stack = 0;
  EXPECT_DEATH(heap_give(&on_stack), "never gave");
  char* p = static_cast<char*>(heap_take(100));
  EXPECT_DEATH(heap_give(p + 16), "not out");
  heap_give(p);
  EXPECT_DEATH(heap_give(p), "not out");
  heap_reset();
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow needs more address space than any limit
namespace {
// Under a limit of 8 MB more address space, takes 2 MB of blocks; then, with no room at all,
// tries one that needs a new slab. Ends the process: 0 when all went as it should.
[[noreturn]] void take_under_a_tight_limit() {
  heap_reset();
  long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%ld", &pages) != 1) _exit(3);
  std::fclose(statm);
  const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
  rlimit limit{now + (8 << 20), now + (8 << 20)};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
  std::vector<void*> blocks;
  blocks.reserve(2048);
  for (int i = 0; i < 2048; ++i) {
    void* p = heap_take(1024);
    if (!p) _exit(1);
    std::memset(p, 1, 1024);
    blocks.push_back(p);
  }
  // Every slab mapped is now full (two regions of 16 slabs of 64 blocks).
  limit.rlim_cur = 0;
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
  if (heap_take(4000) != nullptr) _exit(2);
  for (void* p : blocks) heap_give(p);
  _exit(heap_use().blocks == 0 ? 0 : 6);
}
}  // namespace

TEST(HeapDeathTest, UnderATightAddressSpaceLimitRegionsAreSmallerAndThenTakesFail) {
  // A region of 16 MB cannot be mapped under the limit, but the blocks still come, from regions
  // of 1 MB; with no room at all a take fails instead of ending the program.
  EXPECT_EXIT(take_under_a_tight_limit(), ::testing::ExitedWithCode(0), "");
}
#endif

#if defined(__SANITIZE_ADDRESS__)
TEST(HeapDeathTest, TheSanitizerSeesOverrunsAndUsesAfterGivingBack) {
  heap_reset();
  // 128 bytes fill a class of their own; the gap after them is what catches the overrun.
  volatile char* p = static_cast<char*>(heap_take(128));
  EXPECT_DEATH(p[128] = 1, "use-after-poison");
  heap_give(const_cast<char*>(p));
  EXPECT_DEATH(p[0] = 1, "use-after-poison");
  heap_reset();
}
#endif
