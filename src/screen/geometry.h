// The fixed geometry of the text screen, in the screen layer's own names for the numbers of the
// 80x25 text page.
#pragma once

#include <cstdint>

#include "host/text_page.h"

constexpr int16_t rows = text_page::rows;
constexpr int16_t columns = text_page::columns;
constexpr int16_t screen_bytes = text_page::page_bytes;      // one page of cells
constexpr int16_t row_bytes = text_page::row_bytes;          // one row of cells in video memory
constexpr int16_t row_pair_bytes = 2 * text_page::row_bytes;  // two rows of cells
