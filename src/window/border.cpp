// Frames and dividers drawn again.
//
// The divider operations are for framed windows: on a window without a frame they change
// nothing, since its frame would lie outside the window and stay on the screen after it closed.
#include "window/border.h"

#include "screen/notice.h"
#include "screen/transfer.h"
#include "window/activate.h"
#include "window/window.h"
#include "window/write.h"

// The window's row and col are the frame's top-left corner, and the text area of width by height
// starts one cell in: at row 5 with height 3 the text is on rows 6 to 8 and the bottom edge on row
// 9. The tees on the top and bottom edges come after the runs they overwrite.
void draw_edges(const Window* w, const BoxGlyphs& g) {
  const int Y = w->row, X = w->col, W = w->width, H = w->height, p = w->page;
  const int hd = w->hdiv, vd = w->vdiv, ba = w->border_attr;
  put_cell(p, cell_word(g.top_left, ba), Y, X);
  put_run(p, g.horizontal, ba, Y, X + 1, W);
  put_cell(p, cell_word(g.top_right, ba), Y, X + W + 1);
  if (vd != 0) put_cell(p, cell_word(g.top_tee, ba), Y, X + vd);
  for (int r = Y + 1; r <= Y + H; ++r) {
    const bool tee = hd != 0 && r == Y + hd;
    put_cell(p, cell_word(tee ? g.left_tee : g.vertical, ba), r, X);
    put_cell(p, cell_word(tee ? g.right_tee : g.vertical, ba), r, X + W + 1);
  }
  put_cell(p, cell_word(g.bottom_left, ba), Y + H + 1, X);
  put_run(p, g.horizontal, ba, Y + H + 1, X + 1, W);
  put_cell(p, cell_word(g.bottom_right, ba), Y + H + 1, X + W + 1);
  if (vd != 0) put_cell(p, cell_word(g.bottom_tee, ba), Y + H + 1, X + vd);
}

// The crossing is written last, because the horizontal run has just overwritten the vertical
// divider there.
void draw_dividers(const Window* w, const BoxGlyphs& g) {
  const int Y = w->row, X = w->col, W = w->width, H = w->height, p = w->page;
  const int hd = w->hdiv, vd = w->vdiv, ba = w->border_attr;
  if (vd != 0)
    for (int r = Y + 1; r <= Y + H; ++r) put_cell(p, cell_word(g.divider_vertical, ba), r, X + vd);
  if (hd != 0) put_run(p, g.divider_horizontal, ba, Y + hd, X + 1, W);
  if (hd != 0 && vd != 0) put_cell(p, cell_word(g.cross, ba), Y + hd, X + vd);
}

int wn_dborder(Window* w, const BoxGlyphs& g) {
  // The cells go straight to video memory, so the window must be on top first, or the frame would
  // paint over newer windows that cover it.
  if (!wn_activate(w)) return 0;
  wn_check(w, "wn_dborder");
  if (w->border != 2) return 0;
  draw_edges(w, g);
  draw_dividers(w, g);
  return 1;
}

// Position n counts from 1 at the first text row, and 0 removes the divider. The old one is erased
// while hdiv still holds its place; wn_dborder then redraws the whole frame, which also turns the
// old tees back into plain edge.
Window* wn_hdiv(Window* w, int n) {
  if (!w) wn_check(w, "wn_hdiv");
  if (noticing() && (n < 0 || n > w->height || w->border != 2))
    notice(w->border != 2 ? Notice{.kind = DividerNoFrame{.vertical = false}}
                          : Notice{.kind = DividerOutOfRange{.vertical = false, .position = n, .limit = w->height}});
  if (n < 0 || n > w->height || w->border != 2) return w;
  if (!wn_activate(w)) return w;
  if (w->hdiv != 0) put_run(w->page, ' ', w->attr, w->row + w->hdiv, w->col + 1, w->width);
  // Less one, the divider positions count text rows and columns from 0: hdiv 3 is text row 2.
  if (w->hdiv != 0 && w->vdiv != 0)
    wn_putca(w, w->hdiv - 1, w->vdiv - 1, box_glyphs.divider_vertical, w->border_attr);
  w->hdiv = int16_t(n);
  wn_dborder(w, box_glyphs);
  if (w->hdiv != 0 && w->vdiv != 0) wn_putca(w, w->hdiv - 1, w->vdiv - 1, box_glyphs.cross, w->border_attr);
  return w;
}

Window* wn_vdiv(Window* w, int n) {
  if (!w) wn_check(w, "wn_vdiv");
  if (noticing() && (n < 0 || n > w->width || w->border != 2))
    notice(w->border != 2 ? Notice{.kind = DividerNoFrame{.vertical = true}}
                          : Notice{.kind = DividerOutOfRange{.vertical = true, .position = n, .limit = w->width}});
  if (n < 0 || n > w->width || w->border != 2) return w;
  if (!wn_activate(w)) return w;
  if (w->hdiv != 0 && w->vdiv != 0)
    wn_putca(w, w->hdiv - 1, w->vdiv - 1, box_glyphs.divider_horizontal, w->border_attr);
  // Blanking the column also cuts the horizontal divider where the two cross; draw_dividers,
  // reached through wn_dborder, closes that gap.
  if (w->vdiv != 0)
    for (int r = w->row + 1; r <= w->row + w->height; ++r)
      put_cell(w->page, cell_word(' ', w->attr), r, w->col + w->vdiv);
  w->vdiv = int16_t(n);
  wn_dborder(w, box_glyphs);
  if (w->hdiv != 0 && w->vdiv != 0) wn_putca(w, w->hdiv - 1, w->vdiv - 1, box_glyphs.cross, w->border_attr);
  return w;
}
