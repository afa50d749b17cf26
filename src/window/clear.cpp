// Clearing and the exploding animation.
#include "window/clear.h"

#include <vector>

#include "platform/clock.h"
#include "platform/video_bios.h"
#include "screen/transfer.h"
#include "window/activate.h"
#include "window/window.h"

uint32_t explode_calibration = 0;
uint32_t explode_divisor = 5;

void clear_reset() { explode_calibration = 0; }

int wn_clr(Window* w) {
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_clr");
  const int top = w->row + w->border / 2, left = w->col + w->border / 2;
  blank_rect(top, left, top + w->height - 1, left + w->width - 1, w->attr);
  w->cur_row = w->cur_col = int16_t(w->border / 2);
  return 1;
}

void blank_rect(int top, int left, int bottom, int right, int attr) {
  const int page = get_video_state().page;
  const int n = right - left + 1 > 0 ? right - left + 1 : 0;
  std::vector<uint8_t> row(size_t(n) * 2);
  fill_cells(row.data(), n, ' ', attr);
  for (int r = top; r <= bottom; ++r) wns_savres(page, r, left, n, r, far_buf(row.data(), row.size()), 0);
}

namespace {
// Counts reads of the tick counter until its value changes.
uint32_t reads_until_tick() {
  const uint32_t t = tick_count();
  uint32_t c = count_off_same_ticks();  // readings that could only see T again
  do {
    ++c;
  } while (tick_count() == t);
  return c;
}

void explode_pause() {
  uint32_t q = explode_calibration / explode_divisor;
  // The first and the last readings are the PC's own, so that time passes on the frame just
  // drawn at once and the count in the BIOS data area is up to date after the pause; a host
  // that can counts off those between.
  if (q > 2) {
    tick_count();
    q -= 1 + count_off_tick_reads(q - 2);
  }
  for (; q > 0; --q) tick_count();
}

// The vertical bars of a frame spanning rows T..BT at columns L and R.
void side_bars(const Window* w, int t, int bt, int l, int r) {
  const uint16_t bar = cell_word(box_glyphs.vertical, w->border_attr);
  const int s = bt == t ? t + 1 : bt;
  for (int row = s; row >= t + 1; --row) {
    put_cell(w->page, bar, row, l);
    put_cell(w->page, bar, row, r);
  }
}
}  // namespace

void explode_frame(Window* w) {
  if (explode_calibration == 0) {
    uint32_t c1 = reads_until_tick();
    uint32_t c2 = reads_until_tick();
    explode_calibration = c1 > c2 ? c1 : c2;
  }
  const int Y = w->row, X = w->col, W = w->width, H = w->height, p = w->page;
  if (H < 2) return;  // no frames to grow
  const int A = w->attr, BA = w->border_attr, horizontal = box_glyphs.horizontal;
  int n = H / 2, phase = -1;
  do {
    const int t = Y + n, bt = Y + H - n, l = X + n, r = X + W - n;
    // A window narrower than its height leaves out the frames that would have no width.
    if (r >= l) {
      blank_rect(t, l, bt, r, A);
      put_run(p, horizontal, BA, t, l, r - l + 1);
      put_run(p, horizontal, BA, bt, l, r - l + 1);
      side_bars(w, t, bt, l, r);
    }
    if (phase > 0) explode_pause();
    phase = -phase;
    --n;
  } while (n != 0);
  if (H % 2) {
    blank_rect(Y, X, Y + H, X + W, A);
    put_run(p, horizontal, BA, Y, X, W + 2);
    put_run(p, horizontal, BA, Y + H, X, W + 2);
    if (X + W - 1 >= X + 1) side_bars(w, Y + 1, Y + H - 1, X + 1, X + W - 1);
    side_bars(w, Y, Y + H + 1, X, X + W + 1);
  }
}
