// Snapshots of page 0 in DOS memory, and windows lifted out of them and dropped back in.
#include "window/snapshot.h"

#include <cstring>

#include "platform/dos_memory.h"
#include "platform/heap.h"
#include "screen/display.h"
#include "screen/geometry.h"
#include "screen/retrace_copy.h"
#include "window/window.h"

uint16_t snap_seg[3] = {};
uint16_t snap_off[3] = {};
uint16_t snap_present[3] = {};
int heap_primed = 0;

namespace {
// Grows the heap once, before the first DOS block is taken: as many 1 KB blocks as the largest
// free DOS block exceeds 64 KB by, allocated and freed again. (The heap writes nothing into its
// blocks, so none of their pages becomes resident.)
void prime_heap() {
  DosAlloc probe = alloc_paragraphs(65534);
  uint16_t count = uint16_t(uint16_t(probe.largest - 4096) / 64);
  if (probe.error == 0) free_paragraphs(probe.segment);  // (cannot happen: no arena is so large)
  void** table = static_cast<void**>(heap_take(sizeof(void*) * count));
  if (table) {
    uint16_t got = 0;
    while (got < count) {
      table[got] = heap_take(1024);
      if (!table[got]) break;
      ++got;
    }
    for (uint16_t i = 0; i < got; ++i) heap_give(table[i]);
    heap_give(table);
  }
  heap_primed = 1;
}

// Copies the screen to or from snapshot N, in the way the display asks for.
void copy_page0(int n, bool to_snapshot) {
  uint8_t kept = blit_mode;
  blit_mode = 1;
  FarAddr video = far_mem(detect_display(), 0);
  FarAddr snap = far_mem(snap_seg[n], snap_off[n]);
  FarAddr src = to_snapshot ? video : snap;
  FarAddr dst = to_snapshot ? snap : video;
  if (display_class != 0) {
    plain_copy(src, dst, uint16_t(screen_bytes));
  } else {
    for (int i = 0; i < rows / 2; ++i) {
      retrace_copy(src, dst, uint16_t(row_pair_bytes));
      src = far_add(src, uint16_t(row_pair_bytes));
      dst = far_add(dst, uint16_t(row_pair_bytes));
    }
    if (rows % 2) retrace_copy(src, dst, uint16_t(row_bytes));
  }
  blit_mode = kept;
}

// Copies one row of a window between a snapshot and a buffer (never overlapping). Rows are
// short, so the copy is done inline — whole 32-byte pieces, then one last piece that may
// overlap the one before — instead of a library call per row.
inline void copy_row(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 32) {
    for (size_t i = 0; i + 32 <= n; i += 32) std::memcpy(dst + i, src + i, 32);
    std::memcpy(dst + n - 32, src + n - 32, 32);
  } else if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(dst, src, 2);
  }
}

int swap_bytes(const Window* w) { return (w->width + 2) * (w->height + 2) * 2; }
}  // namespace

int alloc_block(uint16_t bytes, uint16_t& segment, uint16_t& start, uint16_t& present) {
  if (!heap_primed) prime_heap();
  DosAlloc a = alloc_paragraphs(uint16_t(uint16_t(bytes + 16) / 16));
  if (a.error == dos_error_no_memory || a.error == dos_error_arena_damaged) {
    segment = start = present = 0;
    return 0;
  }
  segment = present = a.segment;
  start = 0;
  return 1;
}

int free_block(uint16_t segment, uint16_t) {
  return free_paragraphs(segment) == dos_error_bad_block ? 0 : 1;
}

int snap_save(int n) {
  alloc_block(uint16_t(screen_bytes), snap_seg[n], snap_off[n], snap_present[n]);
  if (snap_present[n] == 0) return 0;
  copy_page0(n, true);
  return 1;
}

int snap_restore(int n) {
  copy_page0(n, false);
  free_block(snap_seg[n], snap_off[n]);
  return 1;
}

void copy_snap_rect(int first_row, int first_col, int width, int last_row, FarAddr buffer, int n,
                    int direction) {
  if (width <= 0 || first_row < 0 || first_col < 0 || first_col >= columns) return;
  const int last = last_row < rows - 1 ? last_row : rows - 1;
  if (last < first_row) return;
  const size_t run = size_t(width) * 2;
  const size_t on_screen = size_t(width < columns - first_col ? width : columns - first_col) * 2;
  const size_t nrows = size_t(last - first_row + 1);
  // Both ends are resolved once for the whole rectangle; the rows are then plain copies.
  uint8_t* snap = far_bytes(far_mem(snap_seg[n], snap_off[n]), size_t(screen_bytes));
  uint8_t* buf = far_bytes(buffer, (nrows - 1) * run + on_screen);
  if (!snap || !buf) return;
  snap += size_t(first_row) * row_bytes + size_t(first_col) * 2;
  for (size_t r = 0; r < nrows; ++r, buf += run, snap += row_bytes) {
    if (direction == 1) copy_row(buf, snap, on_screen);
    else copy_row(snap, buf, on_screen);
  }
}

int swap_window(Window* w, int n, int direction) {
  const int b = w->border;
  const int last = w->row + w->height + b - 1;
  FarAddr saved = far_buf(w->save_buf, size_t(save_buf_bytes(w)));
  if (direction == 1) {
    uint16_t seg, start, present;
    if (!alloc_block(uint16_t(swap_bytes(w)), seg, start, present)) return 0;
    w->swap_seg = seg;
    w->swap_off = start;
    FarAddr swap = far_mem(w->swap_seg, w->swap_off);
    copy_snap_rect(w->row, w->col, w->width + b, last, swap, n, 1);
    copy_snap_rect(w->row, w->col, w->width + b, last, saved, n, 0);
    return 1;
  }
  FarAddr swap = far_mem(w->swap_seg, w->swap_off);
  copy_snap_rect(w->row, w->col, w->width + b, last, saved, n, 1);
  copy_snap_rect(w->row, w->col, w->width + b, last, swap, n, 0);
  free_block(w->swap_seg, w->swap_off);
  return 1;
}

void snapshot_reset() {
  for (int i = 0; i < 3; ++i) snap_seg[i] = snap_off[i] = snap_present[i] = 0;
  heap_primed = 0;
}
