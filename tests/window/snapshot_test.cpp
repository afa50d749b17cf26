// Snapshots and swap blocks in DOS memory: block sizes, contents, lifting and dropping, the
// heap priming, and blit_mode kept across the copies.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <vector>

#include "host/text_page.h"
#include "platform/adapter.h"
#include "platform/dos_memory.h"
#include "platform/heap.h"
#include "platform/memory.h"
#include "screen/retrace_copy.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/open_close.h"
#include "window/snapshot.h"
#include "window/window.h"
#include "window_model.h"

namespace {
// The size in paragraphs that the control block in front of SEGMENT records.
uint16_t block_paragraphs(uint16_t segment) { return peek16(uint16_t(segment - 1), 3); }

std::vector<uint8_t> bytes_at(uint16_t seg, uint16_t off, size_t n) {
  const uint8_t* p = far_bytes(far_mem(seg, off), n);
  return std::vector<uint8_t>(p, p + n);
}

std::vector<uint8_t> save_buf_of(const Window* w) {
  return std::vector<uint8_t>(w->save_buf, w->save_buf + save_buf_bytes(w));
}
}  // namespace

TEST(Blocks, RequestsAreOneParagraphMoreThanTheWholeParagraphs) {
  TestPc pc({.screen = pattern_page()});
  struct Case {
    uint16_t bytes, paragraphs;
  } cases[] = {{text_page::page_bytes, 251}, {120, 8}, {16, 2}, {15, 1}, {0, 1}, {32, 3}};
  for (const Case& c : cases) {
    uint16_t seg = 77, start = 77, present = 77;
    ASSERT_EQ(alloc_block(c.bytes, seg, start, present), 1);
    EXPECT_EQ(present, seg);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(block_paragraphs(seg), c.paragraphs) << c.bytes << " bytes";
    EXPECT_EQ(free_block(seg, start), 1);
    EXPECT_EQ(free_block(seg, start), 0);  // already free: DOS calls it invalid
  }
  EXPECT_EQ(dos_free_paragraphs(), 32768u);
}

TEST(Blocks, FailedRequestClearsTheOutParametersButPrimesTheHeap) {
  TestPc pc({.dos_paragraphs = 100, .screen = pattern_page()});
  EXPECT_EQ(heap_primed, 0);
  uint16_t seg = 77, start = 77, present = 77;
  EXPECT_EQ(alloc_block(text_page::page_bytes, seg, start, present), 0);
  EXPECT_EQ(seg, 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(heap_primed, 1);
}

TEST(Blocks, HeapPrimingAtTheEdgesOfItsCount) {
  // count = (largest free block - 4096) / 64 in 16-bit arithmetic: 4096 paragraphs give 0,
  // 4095 wrap to (65535 / 64) = 1023, 4161 give 1, the default 32768 give 448. The priming takes
  // a table of count addresses and then count blocks of 1 KB, all out at once, and gives every
  // one back.
  struct Case {
    uint16_t paragraphs;
    size_t blocks;
  } cases[] = {{4096, 0}, {4095, 1023}, {4097 + 64, 1}, {32768, 448}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paragraphs);
    TestPc pc({.dos_paragraphs = c.paragraphs, .screen = pattern_page()});
    uint16_t seg, start, present, seg2, start2;
    const HeapUse before = heap_use();
    EXPECT_EQ(alloc_block(text_page::page_bytes, seg, start, present), 1);
    EXPECT_EQ(heap_primed, 1);
    const HeapUse after = heap_use();
    EXPECT_EQ(after.takes - before.takes, 1 + c.blocks) << "the table and the 1 KB blocks";
    EXPECT_EQ(after.peak_bytes, before.bytes + c.blocks * (sizeof(void*) + 1024));
    EXPECT_EQ(after.blocks, before.blocks) << "every block was given back";
    EXPECT_EQ(alloc_block(120, seg2, start2, present), 1);
    EXPECT_EQ(heap_use().takes, after.takes) << "the second block primed again";
    free_block(seg2, start2);
    free_block(seg, start);
    EXPECT_EQ(dos_free_paragraphs(), c.paragraphs);  // the priming takes no DOS memory
  }
}

TEST(Blocks, HeapPrimingStopsWhereTheHeapRunsOut) {
  // The limit is what may be out at once: the table, then as many whole kilobytes as fit. A heap
  // too small for the table takes no blocks at all, and the heap counts as primed either way.
  constexpr size_t table = 448 * sizeof(void*);
  struct Case {
    size_t room;
    uint64_t takes;
  } cases[] = {{table + 10 * 1024 + 1023, 1 + 10}, {table + 1024, 1 + 1}, {table, 1}, {table - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    TestPc pc({.screen = pattern_page()});
    const HeapUse before = heap_use();
    heap_limit(before.bytes + c.room);
    uint16_t seg, start, present;
    EXPECT_EQ(alloc_block(text_page::page_bytes, seg, start, present), 1);
    EXPECT_EQ(heap_primed, 1);
    EXPECT_EQ(heap_use().takes - before.takes, c.takes);
    EXPECT_EQ(heap_use().blocks, before.blocks);
    free_block(seg, start);
  }
}

TEST(Blocks, HeapPrimingMakesNoMemoryResident) {
  // 448 KB taken and given back: the heap writes none of it, so hardly a page is faulted in (a
  // heap that wrote a header into each block would fault in all 112 pages). A first priming
  // brings in the code that runs, so that only the second one is counted.
  uint16_t seg, start, present;
  {
    TestPc warm_up({.screen = pattern_page()});
    ASSERT_EQ(alloc_block(text_page::page_bytes, seg, start, present), 1);
  }
  TestPc pc({.screen = pattern_page()});
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_EQ(alloc_block(text_page::page_bytes, seg, start, present), 1);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(heap_use().takes, 449u);
  EXPECT_LT(after.ru_minflt - before.ru_minflt, 448 / 4 / 4) << "pages faulted in by the priming";
  free_block(seg, start);
}

TEST(Snapshots, HoldPageZeroInTwoHundredFiftyOneParagraphs) {
  for (Display d : {Display::ega, Display::cga, Display::mono}) {
    TestPc pc({.display = d, .screen = pattern_page()});
    blit_mode = 3;
    const InterruptCounts before = interrupt_counts();
    ASSERT_EQ(snap_save(1), 1);
    EXPECT_EQ(blit_mode, 3);
    EXPECT_EQ(snap_present[1], snap_seg[1]);
    EXPECT_EQ(snap_off[1], 0);
    EXPECT_EQ(block_paragraphs(snap_seg[1]), 251);
    EXPECT_EQ(bytes_at(snap_seg[1], 0, text_page::page_bytes), pattern_page()) << "display " << int(d);
    // On the CGA the copy goes word by word: 2000 words, each with interrupts off.
    EXPECT_EQ(interrupt_counts().disables - before.disables, d == Display::cga ? text_page::cells : 0);

    // What the snapshot holds is what goes back to the screen.
    for (int i = 0; i < text_page::page_bytes; i += 2) poke8(snap_seg[1], uint16_t(i), 'x');
    const uint16_t seg = snap_seg[1];
    EXPECT_EQ(snap_restore(1), 1);
    EXPECT_EQ(blit_mode, 3);
    Page expected = pattern_page();
    for (int i = 0; i < text_page::page_bytes; i += 2) expected[size_t(i)] = 'x';
    EXPECT_TRUE(same_screen(expected, pc.page0()));
    EXPECT_EQ(dos_free_paragraphs(), 32768u);
    EXPECT_EQ(snap_seg[1], seg);  // releasing clears no slot entry
    EXPECT_EQ(snap_present[1], seg);
    EXPECT_EQ(interrupt_counts().enables, interrupt_counts().disables);
  }
}

TEST(Snapshots, TooLittleMemoryTakesNothing) {
  TestPc pc({.dos_paragraphs = 250, .screen = pattern_page()});
  snap_seg[2] = snap_off[2] = snap_present[2] = 99;
  EXPECT_EQ(snap_save(2), 0);
  EXPECT_EQ(snap_seg[2], 0);
  EXPECT_EQ(snap_off[2], 0);
  EXPECT_EQ(snap_present[2], 0);
  EXPECT_EQ(dos_free_paragraphs(), 250u);
}

TEST(Snapshots, RestoreSucceedsWhenDosRejectsTheRelease) {
  TestPc pc({.screen = pattern_page()});
  ASSERT_EQ(snap_save(1), 1);
  const uint16_t seg = snap_seg[1];
  ASSERT_EQ(free_paragraphs(seg), 0);
  EXPECT_EQ(snap_restore(1), 1);
  EXPECT_EQ(snap_seg[1], seg);
  EXPECT_EQ(snap_present[1], seg);
  EXPECT_TRUE(same_screen(pattern_page(), pc.page0()));
}

TEST(SwapBlocks, TenByThreeWindowTakesEightParagraphsWithOrWithoutBorder) {
  for (int kind : {0, 1000}) {
    SCOPED_TRACE(kind);
    TestPc pc({.screen = pattern_page()});
    Window* w = wn_create(kind, 4, 6, 10, 3, 0x1F, 0x1E, 0, 0);
    ASSERT_NE(w, nullptr);
    const Page shown = pc.page0();
    const std::vector<uint8_t> save_before = save_buf_of(w);
    ASSERT_EQ(snap_save(1), 1);
    ASSERT_EQ(swap_window(w, 1, 1), 1);
    EXPECT_EQ(block_paragraphs(w->swap_seg), 8);
    EXPECT_EQ(w->swap_off, 0);
    // The swap block holds the window's rectangle, packed: 5 rows of 12 cells with a border,
    // 3 rows of 10 without.
    const int cols = kind == 0 ? 12 : 10, nrows = kind == 0 ? 5 : 3;
    const std::vector<uint8_t> swap = bytes_at(w->swap_seg, 0, size_t(cols * nrows * 2));
    for (int r = 0; r < nrows; ++r)
      for (int c = 0; c < cols; ++c) {
        const size_t at = size_t(r * cols + c) * 2;
        ASSERT_EQ(uint16_t(swap[at] | swap[at + 1] << 8), cell_of(shown, 4 + r, 6 + c)) << r << "," << c;
      }
    // The snapshot shows what lay beneath; the screen is not touched yet.
    EXPECT_EQ(bytes_at(snap_seg[1], 0, text_page::page_bytes), pattern_page());
    EXPECT_TRUE(same_screen(shown, pc.page0()));
    const uint16_t seg = w->swap_seg;
    // Dropped again with nothing changed: snapshot and save buffer are as they were.
    EXPECT_EQ(swap_window(w, 1, 0), 1);
    EXPECT_EQ(bytes_at(snap_seg[1], 0, text_page::page_bytes), shown);
    EXPECT_EQ(save_buf_of(w), save_before);
    EXPECT_EQ(w->swap_seg, seg);
    EXPECT_EQ(w->swap_off, 0);
    snap_restore(1);
    EXPECT_TRUE(same_screen(shown, pc.page0()));
    EXPECT_EQ(dos_free_paragraphs(), 32768u);
  }
}

TEST(SwapBlocks, LiftWithoutMemoryChangesNothing) {
  // The snapshot fits, an 8-paragraph block does not.
  TestPc pc({.dos_paragraphs = 252 + 7, .screen = pattern_page()});
  Window* w = wn_create(0, 4, 6, 10, 3, 0x1F, 0x1E, 0, 0);
  ASSERT_NE(w, nullptr);
  const Page shown = pc.page0();
  const std::vector<uint8_t> save_before = save_buf_of(w);
  ASSERT_EQ(snap_save(1), 1);
  w->swap_seg = 0x1234;
  EXPECT_EQ(swap_window(w, 1, 1), 0);
  EXPECT_EQ(w->swap_seg, 0x1234);
  EXPECT_EQ(bytes_at(snap_seg[1], 0, text_page::page_bytes), shown);
  EXPECT_EQ(save_buf_of(w), save_before);
  snap_restore(1);
  EXPECT_TRUE(same_screen(shown, pc.page0()));
  EXPECT_EQ(dos_free_paragraphs(), 252u + 7) << "a block was kept";
}
