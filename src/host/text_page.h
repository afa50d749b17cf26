// The 80x25 text page: the numbers every layer shares for the cells of video memory.
//
// A cell is two bytes, the character then its attribute; a row is 80 cells, a page 25 rows, and
// the pages of a text mode lie 4096 bytes apart in video memory. The host sees page 0 as one
// page of cells (VideoView); the PC's video services, the screen layer and the tests reckon
// with the same numbers.
#pragma once

// <term.h> makes "columns" a macro; the page's own name stays usable after it.
#pragma push_macro("columns")
#undef columns
namespace text_page {
constexpr int rows = 25;
constexpr int columns = 80;
constexpr int cells = rows * columns;            // 2000
constexpr int cell_bytes = 2;                    // character, attribute
constexpr int row_bytes = columns * cell_bytes;  // 160
constexpr int page_bytes = rows * row_bytes;     // 4000
constexpr int page_stride = 4096;                // from the start of one page to the next
}  // namespace text_page
#pragma pop_macro("columns")
