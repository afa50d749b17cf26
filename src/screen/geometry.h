// The fixed geometry of the text screen.
#pragma once

#include <cstdint>

constexpr int16_t rows = 25;
constexpr int16_t columns = 80;
constexpr int16_t screen_bytes = rows * columns * 2;  // one page of cells
constexpr int16_t row_bytes = columns * 2;            // one row of cells in video memory
constexpr int16_t row_pair_bytes = columns * 4;       // two rows of cells
