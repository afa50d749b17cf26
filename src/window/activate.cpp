// Restacking and moving inside snapshots.
#include "window/activate.h"

#include "platform/video_bios.h"
#include "screen/badhandle.h"
#include "screen/geometry.h"
#include "screen/notice.h"
#include "window/snapshot.h"
#include "window/window.h"

namespace {
// Drops back, in stack order, every window from FIRST up to the top of the stack.
void drop_upwards(Window* first, int n) {
  for (Window* u = first; u; u = u->above) swap_window(u, n, 0);
}

// Whether W at (ROW, COL), with its shadows when it has them, lies wholly on the screen.
bool fits_at(const Window* w, int row, int col) {
  const int extra_rows = w->has_shadow ? 1 : 0, extra_cols = w->has_shadow ? 2 : 0;
  return row >= 0 && col >= 0 && row + w->height + w->border + extra_rows <= rows &&
         col + w->width + w->border + extra_cols <= columns;
}
}  // namespace

int wn_activate(Window* w) {
  if (w == top_window) return 1;
  if (w && w->has_shadow) {
    wn_activate(w->shadow_right);
    wn_activate(w->shadow_bottom);
  }
  if (!snap_save(1)) {
    notice({.kind = NoDosMemory{}});
    return 0;
  }

  // Lift from the top down to W (or to the oldest window).
  Window* last_lifted = nullptr;
  bool found = false;
  for (Window* v = top_window; v; v = v->below) {
    if (!swap_window(v, 1, 1)) {
      // Put back what was lifted and give the snapshot up unwritten: nothing has changed.
      drop_upwards(last_lifted, 1);
      free_block(snap_seg[1], snap_off[1]);
      notice({.kind = NoDosMemory{}});
      return 0;
    }
    last_lifted = v;
    if (v == w) {
      found = true;
      break;
    }
  }
  wn_check(w, "wn_activate");
  if (!found) {
    // A record that passes the check but is not in the stack cannot be restacked.
    drop_upwards(last_lifted, 1);
    free_block(snap_seg[1], snap_off[1]);
    wn_badhandle("wn_activate");
  }

  Window* old_top = top_window;
  Window* first_above = w->above;
  if (w->below) w->below->above = w->above;
  w->above->below = w->below;
  drop_upwards(first_above, 1);

  old_top->above = w;
  w->below = old_top;
  w->above = nullptr;
  swap_window(w, 1, 0);
  top_window = w;

  set_cursor(w->page, w->row + w->cur_row, w->col + w->cur_col);
  park_cursor();
  snap_restore(1);
  return 1;
}

Window* wn_move(Window* w, int row, int col) {
  if (w && !fits_at(w, row, col)) {
    notice({.kind = MoveDoesNotFit{.row = row, .col = col, .width = w->width, .height = w->height,
                                   .border = w->border, .shadow = w->has_shadow != 0}});
    return w;
  }
  if (!wn_activate(w)) return nullptr;
  wn_check(w, "wn_move");
  if (!snap_save(2)) {
    notice({.kind = NoDosMemory{}});
    return nullptr;
  }
  if (!swap_window(w, 2, 1)) {
    free_block(snap_seg[2], snap_off[2]);
    notice({.kind = NoDosMemory{}});
    return nullptr;
  }
  w->col = int16_t(col);
  w->row = int16_t(row);
  swap_window(w, 2, 0);
  snap_restore(2);
  if (w->has_shadow) {
    wn_move(w->shadow_right, row + 1, col + w->width + w->border);
    wn_move(w->shadow_bottom, row + w->height + w->border, col + 2);
  }
  return w;
}
