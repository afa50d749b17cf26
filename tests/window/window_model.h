// Expected screens for window tests, painted by hand from the frame rules: cells, blank
// rectangles, frames with their glyphs, and the window stack read through its links.
#pragma once

#include <cstdint>
#include <vector>

#include "host/text_page.h"
#include "support/screen_compare.h"
#include "window/window.h"

// The 13 glyphs of a border style, in box_glyphs order (top_left, top_right, horizontal,
// vertical, bottom_left, bottom_right, left_tee, right_tee, divider_horizontal, top_tee,
// bottom_tee, divider_vertical, cross).
struct Glyphs {
  uint8_t g[13];
  uint8_t top_left() const { return g[0]; }
  uint8_t top_right() const { return g[1]; }
  uint8_t horizontal() const { return g[2]; }
  uint8_t vertical() const { return g[3]; }
  uint8_t bottom_left() const { return g[4]; }
  uint8_t bottom_right() const { return g[5]; }
  uint8_t left_tee() const { return g[6]; }
  uint8_t right_tee() const { return g[7]; }
  uint8_t divider_horizontal() const { return g[8]; }
  uint8_t top_tee() const { return g[9]; }
  uint8_t bottom_tee() const { return g[10]; }
  uint8_t divider_vertical() const { return g[11]; }
  uint8_t cross() const { return g[12]; }
};

// Styles 1 to 8, as code page 437 codes.
inline Glyphs style_glyphs(int style) {
  switch (style) {
    case 1: return {{0xDA, 0xBF, 0xC4, 0xB3, 0xC0, 0xD9, 0xC3, 0xB4, 0xC4, 0xC2, 0xC1, 0xB3, 0xC5}};
    case 2: return {{0xC9, 0xBB, 0xCD, 0xBA, 0xC8, 0xBC, 0xCC, 0xB9, 0xCD, 0xCB, 0xCA, 0xBA, 0xCE}};
    case 3: return {{0xD6, 0xB7, 0xC4, 0xBA, 0xD3, 0xBD, 0xC7, 0xB6, 0xC4, 0xD2, 0xD0, 0xBA, 0xD7}};
    case 4: return {{0xD5, 0xB8, 0xCD, 0xB3, 0xD4, 0xBE, 0xC6, 0xB5, 0xCD, 0xD1, 0xCF, 0xB3, 0xD8}};
    default: {
      const uint8_t b = style == 5 ? 0xB0 : style == 6 ? 0xB1 : style == 7 ? 0xB2 : 0xDB;
      return {{b, b, b, b, b, b, b, b, b, b, b, b, b}};
    }
  }
}

inline void set_cell(Page& p, int row, int col, uint8_t ch, uint8_t attr) {
  const size_t at = size_t(row * text_page::row_bytes + col * 2);
  p[at] = ch;
  p[at + 1] = attr;
}

inline uint16_t cell_of(const Page& p, int row, int col) {
  const size_t at = size_t(row * text_page::row_bytes + col * 2);
  return uint16_t(p[at] | p[at + 1] << 8);
}

inline void fill_rect(Page& p, int top, int left, int bottom, int right, uint8_t ch, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) set_cell(p, r, c, ch, attr);
}

// The frame of a window at (Y, X) with a W by H text area, in BA: its edges with the tees of its
// dividers, the dividers hd / vd (0 for none) and their crossing. The text area is left as it is.
inline void paint_frame(Page& p, int Y, int X, int W, int H, uint8_t BA, const Glyphs& g,
                        int hd = 0, int vd = 0) {
  set_cell(p, Y, X, g.top_left(), BA);
  set_cell(p, Y, X + W + 1, g.top_right(), BA);
  set_cell(p, Y + H + 1, X, g.bottom_left(), BA);
  set_cell(p, Y + H + 1, X + W + 1, g.bottom_right(), BA);
  for (int c = X + 1; c <= X + W; ++c) {
    set_cell(p, Y, c, g.horizontal(), BA);
    set_cell(p, Y + H + 1, c, g.horizontal(), BA);
  }
  for (int r = Y + 1; r <= Y + H; ++r) {
    const bool tee = hd != 0 && r == Y + hd;
    set_cell(p, r, X, tee ? g.left_tee() : g.vertical(), BA);
    set_cell(p, r, X + W + 1, tee ? g.right_tee() : g.vertical(), BA);
  }
  if (vd != 0) {
    set_cell(p, Y, X + vd, g.top_tee(), BA);
    set_cell(p, Y + H + 1, X + vd, g.bottom_tee(), BA);
  }
  if (hd != 0)
    for (int c = X + 1; c <= X + W; ++c) set_cell(p, Y + hd, c, g.divider_horizontal(), BA);
  if (vd != 0)
    for (int r = Y + 1; r <= Y + H; ++r) set_cell(p, r, X + vd, g.divider_vertical(), BA);
  if (hd != 0 && vd != 0) set_cell(p, Y + hd, X + vd, g.cross(), BA);
}

// A framed window at (Y, X) with a W by H text area, as an open leaves it: frame in BA with the
// tees of its dividers, blank text area in A, dividers hd / vd (0 for none) and their crossing.
inline void paint_framed(Page& p, int Y, int X, int W, int H, uint8_t A, uint8_t BA,
                         const Glyphs& g, int hd = 0, int vd = 0) {
  fill_rect(p, Y + 1, X + 1, Y + H, X + W, ' ', A);
  paint_frame(p, Y, X, W, H, BA, g, hd, vd);
}

// The stack from the bottom window up, read through the below links from top_window; also
// checks that the above links mirror them.
inline std::vector<Window*> stack_bottom_up(bool* links_ok = nullptr) {
  std::vector<Window*> down;
  bool ok = !top_window || top_window->above == nullptr;
  for (Window* w = top_window; w && down.size() < 1000; w = w->below) {
    if (w->below && w->below->above != w) ok = false;
    down.push_back(w);
  }
  if (links_ok) *links_ok = ok;
  return std::vector<Window*>(down.rbegin(), down.rend());
}
