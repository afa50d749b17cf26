// Opening and closing windows.
#include "window/open_close.h"

#include <new>

#include "platform/heap.h"
#include "platform/video_bios.h"
#include "screen/badhandle.h"
#include "screen/display.h"
#include "screen/geometry.h"
#include "screen/notice.h"
#include "screen/transfer.h"
#include "window/activate.h"
#include "window/border.h"
#include "window/clear.h"
#include "window/window.h"

int16_t shadow_attr = 0;

Window* wn_createc(int kind, int row, int col, int width, int height, int text_bg, int text_fg,
                   int border_bg, int border_fg, int hdiv, int vdiv) {
  return wn_create(kind, row, col, width, height, attribute_of(text_bg, text_fg),
                   attribute_of(border_bg, border_fg), hdiv, vdiv);
}

namespace {
// The record of a window on PAGE at (ROW, COL) with a WIDTH by HEIGHT text area and a frame B
// cells wide in all, put on top of the stack with the cells it covers and the page's cursor
// saved; null, with nothing changed, when memory runs out.
Window* new_record(int page, int row, int col, int width, int height, int B, int16_t attr,
                   int16_t border_attr, int hdiv, int vdiv) {
  void* record = heap_take(sizeof(Window));
  Window* w = record ? new (record) Window{} : nullptr;
  if (!w) {
    notice({.kind = OpenNoMemory{}});
    return nullptr;
  }
  const size_t bytes = size_t(width + B) * size_t(height + B) * 2;
  w->save_buf = static_cast<uint8_t*>(heap_take(bytes));
  if (!w->save_buf) {
    notice({.kind = OpenNoMemory{}});
    window_free(w);
    return nullptr;
  }
  w->border = int16_t(B);
  w->col = int16_t(col);
  w->row = int16_t(row);
  w->page = int16_t(page);
  w->width = int16_t(width);
  w->height = int16_t(height);
  w->attr = attr;
  w->border_attr = border_attr;
  w->hdiv = int16_t(hdiv);
  w->vdiv = int16_t(vdiv);
  w->below = top_window;
  if (top_window) top_window->above = w;
  top_window = w;

  CursorPos c = get_cursor(page);
  w->saved_row = int16_t(c.row);
  w->saved_col = int16_t(c.col);
  wns_savres(page, row, col, width + B, row + height + B - 1, far_buf(w->save_buf, bytes), 1);
  w->check = w->save_buf;
  return w;
}

// Draws the window W has just opened: its frame (grown from the middle first when EXPLODE), its
// blank text area and its dividers; the cursor is parked.
void draw_opened(Window* w, bool explode) {
  if (w->border == 2) {
    if (explode) explode_frame(w);
    draw_edges(w, box_glyphs);
  }
  wn_clr(w);
  draw_dividers(w, box_glyphs);
  park_cursor();
}

// Opens the two shadow windows of W, right of it and below it. When either cannot be opened, W
// is taken down again with what was opened, so that a refused open leaves nothing on the screen
// that no handle reaches, and the result is false.
bool open_shadows(Window* w) {
  const int row = w->row, col = w->col, width = w->width, height = w->height, B = w->border;
  w->has_shadow = 1;
  {
    const NoticesHeld quiet;  // a shadow that does not fit is the window's refusal, below
    w->shadow_right =
        wn_create(kind_borderless, row + 1, col + width + B, 2, height + B, shadow_attr, 0, 0, 0);
    if (w->shadow_right)
      w->shadow_bottom = wn_create(kind_borderless, row + height + B, col + 2, width + B - 2, 1,
                                   shadow_attr, 0, 0, 0);
  }
  if (w->shadow_bottom) return true;
  notice({.kind = ShadowDoesNotFit{.row = row, .col = col, .width = width, .height = height, .border = B}});
  if (w->shadow_right) wn_close(w->shadow_right);
  w->has_shadow = 0;
  w->shadow_right = nullptr;
  wn_close(w);
  return false;
}
}  // namespace

Window* wn_create(int kind, int row, int col, int width, int height, int attr, int border_attr,
                  int hdiv, int vdiv) {
  int16_t a = int16_t(attr), ba = int16_t(border_attr);
  map_attr(a);
  map_attr(ba);
  detect_display();
  const int B = kind == kind_borderless ? 0 : 2;
  const int page = (kind == kind_borderless || kind == kind_exploding || kind == kind_shadowed) ? 0 : kind;
  const bool explode = kind == kind_exploding && height > 1;
  const bool shadow = kind == kind_shadowed;
  const int hdiv_asked = hdiv, vdiv_asked = vdiv;
  if (hdiv > height + 1) hdiv = 0;
  if (vdiv > width + 1) vdiv = 0;
  // Dividers belong inside a frame: a negative position, or any divider of a window without a
  // frame, would be drawn outside the window and never put back.
  if (hdiv < 0 || B == 0) hdiv = 0;
  if (vdiv < 0 || B == 0) vdiv = 0;
  if (row + height + B > rows || col + width + B > columns) {
    notice({.kind = OpenDoesNotFit{.row = row, .col = col, .width = width, .height = height, .border = B}});
    return nullptr;
  }
  // A window needs a text area of at least one cell: an empty one is refused like one that
  // does not fit (and its buffer sizes could not be negative).
  if (width < 1 || height < 1) {
    notice({.kind = OpenTooSmall{.width = width, .height = height}});
    return nullptr;
  }
  if (hdiv != hdiv_asked)
    notice({.kind = DividerDropped{.vertical = false, .position = hdiv_asked, .limit = height + 1, .border = B}});
  if (vdiv != vdiv_asked)
    notice({.kind = DividerDropped{.vertical = true, .position = vdiv_asked, .limit = width + 1, .border = B}});
  // A page outside 0..4 or a top-left cell off the screen ends the program at the save below.
  // It is reported here, before anything is taken: the fit test alone lets a window that starts
  // far above or left of the screen have a text area of up to 32767 by 32767 cells, whose save
  // buffer would run to gigabytes. With row and col on the screen the fit test bounds the size.
  if (page < 0 || page > 4 || row < 0 || col < 0) {
    notice({.kind = OpenBadPlace{.kind = kind, .page = page, .row = row, .col = col}});
    wn_badhandle("wns_savres");
  }
  if (page != 0) notice({.kind = OpenOtherPage{.page = page}});

  Window* w = new_record(page, row, col, width, height, B, a, ba, hdiv, vdiv);
  if (!w) return nullptr;
  draw_opened(w, explode);
  if (shadow && !open_shadows(w)) return nullptr;
  return w;
}

int wn_close(Window* w) {
  if (!w) wn_badhandle("wn_close");
  if (w->has_shadow) {
    wn_close(w->shadow_bottom);
    wn_close(w->shadow_right);
    w->has_shadow = 0;
    w->shadow_right = w->shadow_bottom = nullptr;
  }
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_close");
  const int B = w->border;
  wns_savres(w->page, w->row, w->col, w->width + B, w->row + w->height + B - 1,
             far_buf(w->save_buf, size_t(save_buf_bytes(w))), 0);
  set_cursor(w->page, w->saved_row, w->saved_col);
  top_window = w->below;
  if (top_window) top_window->above = nullptr;
  window_free(w);
  return 1;
}
