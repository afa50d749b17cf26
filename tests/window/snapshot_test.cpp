// Snapshots and swap blocks in DOS memory: block sizes, contents, lifting and dropping, the
// heap priming, and blit_mode kept across the copies.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <vector>

#include "host/text_page.h"
#include "platform/adapter.h"
#include "platform/dos_memory.h"
#include "platform/memory.h"
#include "screen/retrace_copy.h"
#include "support/screen_compare.h"
#include "support/test_pc.h"
#include "window/open_close.h"
#include "window/snapshot.h"
#include "window/window.h"
#include "window_model.h"

// The heap priming takes its 1 KB blocks with the non-throwing array new. This binary's
// replacement of that one form hands every request to the ordinary array new, as the library's
// own does (so the blocks still pair with delete[], in the sanitizer build too), and counts the
// 1024-byte requests while a test asks it to.
namespace {
bool counting_kilobytes = false;
int kilobyte_requests = 0;
}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  if (counting_kilobytes && size == 1024) ++kilobyte_requests;
  try {
    return ::operator new[](size);
  } catch (...) {
    return nullptr;
  }
}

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
  // 4095 wrap to (65535 / 64) = 1023, 4161 give 1, the default 32768 give 448.
  struct Case {
    uint16_t paragraphs;
    int blocks;
  } cases[] = {{4096, 0}, {4095, 1023}, {4097 + 64, 1}, {32768, 448}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paragraphs);
    TestPc pc({.dos_paragraphs = c.paragraphs, .screen = pattern_page()});
    uint16_t seg, start, present, seg2, start2;
    kilobyte_requests = 0;
    counting_kilobytes = true;
    EXPECT_EQ(alloc_block(text_page::page_bytes, seg, start, present), 1);
    EXPECT_EQ(heap_primed, 1);
    EXPECT_EQ(kilobyte_requests, c.blocks) << "1 KB blocks taken by the priming";
    EXPECT_EQ(alloc_block(120, seg2, start2, present), 1);
    counting_kilobytes = false;
    EXPECT_EQ(kilobyte_requests, c.blocks) << "the second block primed again";
    free_block(seg2, start2);
    free_block(seg, start);
    EXPECT_EQ(dos_free_paragraphs(), c.paragraphs);  // the priming takes no DOS memory
  }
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
