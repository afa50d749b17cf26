// BIOS video services over the emulated video memory and BIOS data area.
#include "platform/video_bios.h"

#include <algorithm>
#include <cstring>

#include "platform/core.h"
#include "platform/memory.h"

namespace {
constexpr uint16_t bda_mode = 0x49;
constexpr uint16_t bda_columns = 0x4A;
constexpr uint16_t bda_cursor = 0x50;  // 8 words: column in the low byte, row in the high byte
constexpr uint16_t bda_active_page = 0x62;

int active_page() { return peek8(bios_data_segment, bda_active_page); }

// Writes COUNT blanks-or-cells from cell index FIRST of PAGE, never past the page's 2000 cells.
void write_cells(int page, int first, int ch, int attr, int count) {
  const int cells = text_page::cells;
  if (page < 0 || page >= video_pages || first < 0 || first >= cells || count <= 0) return;
  int n = std::min(count, cells - first);
  uint16_t seg = bios_video_segment();
  uint16_t off = uint16_t(page * text_page::page_stride + first * 2);
  uint8_t* p = far_bytes(far_mem(seg, off), size_t(n) * 2);
  if (p) fill_cells(p, n, ch, attr);
}

// Scroll-blank of rows top..bottom and columns left..right (clamped) on PAGE.
void blank_rows(int page, int top, int left, int bottom, int right, int attr) {
  top = std::clamp(top, 0, text_page::rows - 1);
  bottom = std::clamp(bottom, 0, text_page::rows - 1);
  left = std::clamp(left, 0, text_page::columns - 1);
  right = std::clamp(right, 0, text_page::columns - 1);
  if (left == 0 && right == text_page::columns - 1) {  // whole rows lie end to end: one run
    if (bottom >= top)
      write_cells(page, top * text_page::columns, ' ', attr, (bottom - top + 1) * text_page::columns);
    return;
  }
  for (int r = top; r <= bottom; ++r)
    write_cells(page, r * text_page::columns + left, ' ', attr, right - left + 1);
}
}  // namespace

void fill_cells(uint8_t* cells, int count, int ch, int attr) {
  if (count <= 0) return;
  // The first cell, then the cells written so far copied after themselves, doubling each time.
  cells[0] = uint8_t(ch);
  cells[1] = uint8_t(attr);
  const size_t bytes = size_t(count) * 2;
  for (size_t done = 2; done < bytes; done *= 2)
    std::memcpy(cells + done, cells, std::min(done, bytes - done));
}

uint16_t bios_video_segment() {
  return peek8(bios_data_segment, bda_mode) == 7 ? mono_video_segment : colour_video_segment;
}

void set_cursor(int page, int row, int col) {
  if (page < 0 || page >= video_pages) return;
  row = std::clamp(row, 0, text_page::rows);
  col = std::clamp(col, 0, text_page::columns);
  poke16(bios_data_segment, uint16_t(bda_cursor + 2 * page), uint16_t((row << 8) | col));
}

void park_cursor() { set_cursor(0, text_page::rows, text_page::columns); }

CursorPos get_cursor(int page) {
  if (page < 0 || page >= video_pages) return {};
  uint16_t w = peek16(bios_data_segment, uint16_t(bda_cursor + 2 * page));
  return CursorPos{w >> 8, w & 0xFF};
}

const uint8_t* page0_cursor_bytes() {
  return far_bytes(far_mem(bios_data_segment, bda_cursor), 2);
}

VideoState get_video_state() {
  return VideoState{peek8(bios_data_segment, bda_mode), peek8(bios_data_segment, bda_columns),
                    active_page()};
}

EgaInfo get_ega_info() {
  if (pc_display() == Display::cga) return EgaInfo{};
  // An EGA with 256 KB; the mono flag follows the monitor.
  return EgaInfo{3, pc_display() == Display::mono ? 1 : 0, 0, 9};
}

void repeat_cell(int page, int ch, int attr, int count) {
  CursorPos c = get_cursor(page);
  write_cells(page, c.row * text_page::columns + c.col, ch, attr, count);
}

void blank_screen(int attr) {
  blank_rows(active_page(), 0, 0, text_page::rows, text_page::columns, attr);
}

void clear_screen() {
  blank_rows(0, 0, 0, text_page::rows - 1, text_page::columns - 1, startup_attribute());
  set_cursor(0, 0, 0);
}

void set_video_mode(int mode) {
  poke8(bios_data_segment, bda_mode, uint8_t(mode));
  poke8(bios_data_segment, bda_columns, (mode == 0 || mode == 1) ? 40 : text_page::columns);
  poke8(bios_data_segment, bda_active_page, 0);
  for (int p = 0; p < video_pages; ++p) {
    set_cursor(p, 0, 0);
    blank_rows(p, 0, 0, text_page::rows - 1, text_page::columns - 1, 0x07);
  }
}
