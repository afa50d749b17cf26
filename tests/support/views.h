// Screens built by hand for the outputs' tests.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "host/host.h"
#include "host/outputs/raster.h"
#include "support/screen_compare.h"

// Cursor bytes (column, then row, as the BIOS keeps them) for a view built by hand; they stay
// where they are for the rest of the test program.
inline const uint8_t* cursor_bytes(int row, int col) {
  static std::deque<std::array<uint8_t, 2>> kept;
  kept.push_back({uint8_t(col), uint8_t(row)});
  return kept.back().data();
}

// A page with every character code and every attribute: cell I holds code I mod 256 and an
// attribute that runs through all 256 values in each run of 256 cells, shifted from run to run.
inline Page every_code_page() {
  Page p(4000);
  for (int i = 0; i < 2000; ++i) {
    p[size_t(2 * i)] = uint8_t(i);
    p[size_t(2 * i + 1)] = uint8_t(i * 37 + i / 256);
  }
  return p;
}

// The view of PAGE in video MODE with the cursor at ROW, COL (25, 80: parked).
inline VideoView view_of(const Page& page, int mode, int row = 25, int col = 80) {
  VideoView v;
  v.page0 = page;
  v.mode = mode;
  v.cursor = cursor_bytes(row, col);
  return v;
}

// Where a cursor at ROW, COL shows on the pictures (nowhere when it is off the page).
inline CursorSpot cursor_at(int row, int col) {
  VideoView v;
  v.cursor = cursor_bytes(row, col);
  return view_cursor(v);
}
