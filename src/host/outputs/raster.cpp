// Drawing cells of page 0 into a picture with the PC's font and colours.
#include "host/outputs/raster.h"

#include <algorithm>
#include <cstring>

#include "host/tables/terminal_style.h"

// Draws a text page into palette-index pixels, cell by cell, and reports the area it touched. The
// painter compares the new screen with the one it remembers, hands the differing cells to
// draw_cell, and then remembers the new screen for the next call. draw_cell gets its colours from
// pc_look and writes glyph rows through a table of byte masks. The palette and the masks are built
// on first use and shared from then on.
const std::array<std::array<uint8_t, 3>, picture_colours>& picture_palette() {
  static const auto palette = [] {
    std::array<std::array<uint8_t, 3>, picture_colours> p{};
    for (int i = 0; i < 16; ++i) {
      p[size_t(i)] = {pc_rgb[i][0], pc_rgb[i][1], pc_rgb[i][2]};
      const uint8_t l = uint8_t(pc_luminance(i));
      p[size_t(16 + i)] = {l, l, l};
    }
    return p;
  }();
  return palette;
}

namespace {
// For each row of a glyph (bit 7 the leftmost pixel), its eight pixels as a word of bytes in
// memory order, 0xFF where the pixel is the glyph's and 0 where it is the background.
const std::array<uint64_t, 256>& glyph_row_masks() {
  static const auto masks = [] {
    std::array<uint64_t, 256> m{};
    for (unsigned bits = 0; bits < 256; ++bits) {
      uint8_t bytes[8];
      // Storing bytes and copying them into the word keeps the leftmost pixel first in memory on
      // either byte order: bits C0h give FFh, FFh and six zeros.
      for (int x = 0; x < 8; ++x) bytes[x] = (bits & (0x80u >> x)) ? 0xFF : 0;
      std::memcpy(&m[bits], bytes, 8);
    }
    return m;
  }();
  return masks;
}
}  // namespace

void PixelRect::add(const PixelRect& r) {
  // An empty rectangle is skipped, since its zero corners would otherwise stretch the union to the
  // picture's origin.
  if (r.empty()) return;
  if (empty()) {
    *this = r;
    return;
  }
  if (r.x0 < x0) x0 = r.x0;
  if (r.y0 < y0) y0 = r.y0;
  if (r.x1 > x1) x1 = r.x1;
  if (r.y1 > y1) y1 = r.y1;
}

CursorSpot view_cursor(const VideoView& view) {
  CursorSpot c;
  c.row = view.cursor_row();
  c.col = view.cursor_col();
  c.shown = c.row >= 0 && c.row < text_page::rows && c.col >= 0 && c.col < text_page::columns;
  // All positions off the page become the same default spot, so a move between two of them
  // compares equal and causes no redraw.
  if (!c.shown) c = CursorSpot{};
  return c;
}

void view_page(const VideoView& view, std::array<uint8_t, page_bytes>& page) {
  const size_t n = std::min(view.page0.size(), page.size());
  std::copy(view.page0.begin(), view.page0.begin() + n, page.begin());
  std::fill(page.begin() + n, page.end(), uint8_t(0));
}

bool blink_shows(int mode, uint8_t attr) {
  if (!attr_blinks(attr)) return false;
  // The looks are compared because the blink bit alone does not prove a visible change: a glyph
  // already in its background colour can look the same in both phases.
  const PcLook on = pc_look(mode, attr, true), off = pc_look(mode, attr, false);
  return on.fg != off.fg || on.bg != off.bg || on.underline != off.underline;
}

void draw_cell(Picture& pic, const PcFont& font, int row, int col, uint8_t code, uint8_t attr,
               int mode, bool blink_on, bool cursor_here) {
  const PcLook look = pc_look(mode, attr, blink_on);
  const uint8_t fg = picture_colour(mode, look.fg), bg = picture_colour(mode, look.bg);
  const bool line_drawing = code >= 0xC0 && code <= 0xDF;
  uint8_t cursor_colour = fg;
  if (cursor_here && look.fg == look.bg) {
    // The cursor stays visible on a cell whose text is not.
    const PcLook steady = pc_look(mode, uint8_t(attr & 0x7F), true);
    // The text colour without the blink bit is tried first; if it too equals the background, light
    // grey (7) is used, or black (0) on light grey. Black on black thus gets a light grey cursor.
    cursor_colour = picture_colour(mode, steady.fg != look.bg ? steady.fg : look.bg == 7 ? 0 : 7);
  }
  const uint8_t* glyph = font.glyph[code];
  // The eight pixels of a glyph row are written at once: each byte the foreground where the
  // row's mask has it, else the background.
  const auto& masks = glyph_row_masks();
  const uint64_t fg8 = fg * 0x0101010101010101ull, bg8 = bg * 0x0101010101010101ull;
  const auto fill_row = [](uint8_t* px, uint8_t colour) {
    const uint64_t eight = colour * 0x0101010101010101ull;
    std::memcpy(px, &eight, 8);
    px[8] = colour;
  };
  // The order of the tests decides what wins: the cursor covers the underline and the glyph in
  // rows 14 and 15, and a cell with equal colours is filled before its underline could be drawn.
  for (int r = 0; r < cell_height; ++r) {
    uint8_t* px = pic.row(row * cell_height + r) + col * cell_width;
    if (cursor_here && blink_on && r >= cell_height - 2) {
      fill_row(px, cursor_colour);
      continue;
    }
    if (look.fg == look.bg) {
      fill_row(px, bg);
      continue;
    }
    if (look.underline && r == 14) {
      fill_row(px, fg);
      continue;
    }
    const unsigned bits = glyph[r];
    const uint64_t mask = masks[bits];
    const uint64_t eight = (fg8 & mask) | (bg8 & ~mask);
    std::memcpy(px, &eight, 8);
    // Bit 0 is the eighth pixel. For the horizontal line C4h, whose drawn row reaches that pixel,
    // the ninth takes the foreground too, so neighbouring cells join without a gap.
    px[8] = (line_drawing && (bits & 1)) ? fg : bg;
  }
}

PixelRect ScreenPainter::paint(const ScreenState& s) {
  // A new mode can change the colours of cells whose bytes are the same, so it forces a full
  // redraw.
  const bool all = !drawn_ || shown_mode_ != s.mode;
  const bool blink_changed = s.blink_on != shown_blink_on_;
  const CursorSpot old_cursor = shown_cursor_;
  const bool cursor_changed = !(old_cursor == s.cursor) || blink_changed;
  PixelRect dirty;
  for (int row = 0; row < text_page::rows; ++row) {
    int first = -1, last = -1;
    for (int col = 0; col < text_page::columns; ++col) {
      const int i = row * text_page::row_bytes + col * text_page::cell_bytes;
      const uint8_t code = s.page[i], attr = s.page[i + 1];
      const bool at_cursor = s.cursor.shown && s.cursor.row == row && s.cursor.col == col;
      // The cell the cursor left is redrawn as well, or its old underline would stay in the
      // picture.
      const bool was_cursor = old_cursor.shown && old_cursor.row == row && old_cursor.col == col;
      const bool redraw = all || code != shown_[size_t(i)] || attr != shown_[size_t(i + 1)] ||
                          (blink_changed && blink_shows(s.mode, attr)) ||
                          (cursor_changed && (at_cursor || was_cursor));
      if (!redraw) continue;
      draw_cell(picture_, font_, row, col, code, attr, s.mode, s.blink_on, at_cursor);
      if (first < 0) first = col;
      last = col;
    }
    // Each row adds one span from its first to its last redrawn cell, so unchanged cells between
    // them are included. Columns 3 and 10 of row 2 give x 27 to 99 and y 32 to 48.
    if (first >= 0)
      dirty.add(PixelRect{first * cell_width, row * cell_height, (last + 1) * cell_width,
                          (row + 1) * cell_height});
  }
  // The remembered page is replaced after the loop, because the comparisons above need the old
  // one.
  std::copy(s.page, s.page + page_bytes, shown_.begin());
  shown_mode_ = s.mode;
  drawn_ = true;
  shown_cursor_ = s.cursor;
  shown_blink_on_ = s.blink_on;
  return dirty;
}
