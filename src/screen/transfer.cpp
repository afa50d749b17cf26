// Rectangles, runs and cells into and out of video memory.
#include "screen/transfer.h"

#include <algorithm>
#include <vector>

#include "platform/video_bios.h"
#include "screen/badhandle.h"
#include "screen/display.h"
#include "screen/geometry.h"
#include "screen/retrace_copy.h"

// Saves and restores share one path that only swaps source and destination; put_run and put_cell
// are one-row restores from a local buffer.
void wns_savres(int page, int top, int left, int width, int bottom, FarAddr buffer, int save) {
  if (page < 0 || page > 4 || top < 0 || top > rows - 1 || left < 0 || left > columns - 1)
    wn_badhandle("wns_savres");
  if (width <= 0) return;
  // The buffer steps by the full width even where a row is clipped: with 80 columns, left 70 and
  // width 20 copy 20 bytes of each 40-byte row, so a later restore finds every row at the same
  // offset.
  const uint16_t row_len = uint16_t(width * 2);
  // Only the part of each row that lies on the screen is copied.
  const uint16_t on_screen = uint16_t(std::min(width, columns - left) * 2);
  FarAddr video =
      far_mem(detect_display(), uint16_t(page * text_page::page_stride + top * row_bytes + left * 2));
  const bool synced = display_class == 0;
  for (int r = top; r <= bottom && r < rows; ++r) {
    FarAddr src = save ? video : buffer;
    FarAddr dst = save ? buffer : video;
    if (synced) retrace_copy(src, dst, on_screen);
    else plain_copy(src, dst, on_screen);
    buffer = far_add(buffer, row_len);
    video = far_add(video, uint16_t(row_bytes));
  }
}

void put_run(int page, int ch, int attr, int row, int col, int count) {
  // A negative count would turn into a huge size_t in the allocation below.
  if (count <= 0) return;
  std::vector<uint8_t> cells(size_t(count) * 2);
  int16_t a = int16_t(attr);
  map_attr(a);
  fill_cells(cells.data(), count, ch, a);
  wns_savres(page, row, col, count, row, far_buf(cells.data(), cells.size()), 0);
}

void put_cell(int page, uint16_t cell, int row, int col) {
  uint8_t one[2] = {uint8_t(cell), uint8_t(cell >> 8)};
  wns_savres(page, row, col, 1, row, far_buf(one, 2), 0);
  park_cursor();
}

void fill_screen(int ch, int attr) {
  for (int r = 0; r < rows; ++r) {
    // repeat_cell takes no position, so the cursor is set to the start of each row first.
    set_cursor(0, r, 0);
    repeat_cell(0, ch, attr, columns);
  }
  park_cursor();
}
