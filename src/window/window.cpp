// The window stack's state, the eight border styles and the handle check.
#include "window/window.h"

#include "platform/heap.h"
#include "screen/badhandle.h"

Window* top_window = nullptr;

namespace {
constexpr BoxGlyphs line_styles[4] = {
    // 1: single lines
    {0xDA, 0xBF, 0xC4, 0xB3, 0xC0, 0xD9, 0xC3, 0xB4, 0xC4, 0xC2, 0xC1, 0xB3, 0xC5},
    // 2: double lines
    {0xC9, 0xBB, 0xCD, 0xBA, 0xC8, 0xBC, 0xCC, 0xB9, 0xCD, 0xCB, 0xCA, 0xBA, 0xCE},
    // 3: double sides, single top and bottom
    {0xD6, 0xB7, 0xC4, 0xBA, 0xD3, 0xBD, 0xC7, 0xB6, 0xC4, 0xD2, 0xD0, 0xBA, 0xD7},
    // 4: single sides, double top and bottom
    {0xD5, 0xB8, 0xCD, 0xB3, 0xD4, 0xBE, 0xC6, 0xB5, 0xCD, 0xD1, 0xCF, 0xB3, 0xD8},
};

constexpr BoxGlyphs block_style(uint16_t g) { return {g, g, g, g, g, g, g, g, g, g, g, g, g}; }
}  // namespace

BoxGlyphs box_glyphs = line_styles[1];

void wn_boxstyle(int style) {
  if (style >= 1 && style <= 4) box_glyphs = line_styles[style - 1];
  else if (style >= 5 && style <= 7) box_glyphs = block_style(uint16_t(style + 0xAB));
  else if (style == 8) box_glyphs = block_style(0xDB);
}

void wn_check(const Window* w, const char* name) {
  if (w && w->check == w->save_buf) return;
  wn_badhandle(name);
}

int save_buf_bytes(const Window* w) {
  return (w->width + w->border) * (w->height + w->border) * 2;
}

void window_free(Window* w) {
  heap_give(w->save_buf);
  heap_give(w);
}

void window_stack_reset() {
  while (top_window) {
    Window* w = top_window;
    top_window = w->below;
    window_free(w);
  }
  box_glyphs = line_styles[1];
}
