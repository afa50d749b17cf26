// Cell-by-cell screen comparison.
#include "support/screen_compare.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "host/text_page.h"

namespace {
// Printable ASCII, 20h to 7Eh, comes out quoted and all else as hex: 41h gives 'A', 1Bh gives 1Bh.
// Control bytes thus never reach the test log raw.
std::string show_char(uint8_t c) {
  char buf[16];
  if (c >= 0x20 && c < 0x7F) std::snprintf(buf, sizeof buf, "'%c'", c);
  else std::snprintf(buf, sizeof buf, "%02Xh", c);
  return buf;
}
}  // namespace

::testing::AssertionResult same_screen(const Page& expected, const Page& actual) {
  const size_t bytes = text_page::page_bytes;
  // Must come before the loop, which indexes both pages without checks. It also turns the empty
  // page that read_page gives for a missing dump into a plain failure.
  if (expected.size() != bytes || actual.size() != bytes)
    return ::testing::AssertionFailure() << "page sizes " << expected.size() << " and "
                                         << actual.size() << ", not " << text_page::page_bytes;
  int differing = 0;
  std::string report;
  for (int i = 0; i < text_page::cells; ++i) {
    uint8_t ec = expected[2 * i], ea = expected[2 * i + 1];
    uint8_t ac = actual[2 * i], aa = actual[2 * i + 1];
    if (ec == ac && ea == aa) continue;
    // Counting goes on past 40 while the listing stops, so the total in the message stays exact.
    if (++differing <= 40) {
      char line[128];
      std::snprintf(line, sizeof line, "  row %2d col %2d: expected %s/%02Xh, actual %s/%02Xh\n",
                    i / text_page::columns, i % text_page::columns, show_char(ec).c_str(), ea, show_char(ac).c_str(), aa);
      report += line;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " cells differ:\n" << report
                                       << (differing > 40 ? "  ...\n" : "") << "actual screen:\n"
                                       << page_text(actual);
}

Page blank_page(uint8_t attr) {
  Page p(text_page::page_bytes);
  for (int i = 0; i < text_page::cells; ++i) {
    p[2 * i] = ' ';
    p[2 * i + 1] = attr;
  }
  return p;
}

Page read_page(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  Page p((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return p.size() == size_t(text_page::page_bytes) ? p : Page{};
}

// The position is linear, so text running past the last column goes on in the next row: "AB" at
// row 0, column 79 puts B at row 1, column 0. What runs past the end of the page is dropped.
void put_text(Page& page, int row, int col, const std::string& text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    size_t at = size_t(row * text_page::columns + col + int(i)) * 2;
    if (at + 1 >= page.size()) break;
    page[at] = uint8_t(text[i]);
    page[at + 1] = attr;
  }
}

std::string page_text(const Page& page) {
  std::string s;
  // The size test in the loop condition makes a page of any other size give an empty string.
  for (int r = 0; r < text_page::rows && page.size() == size_t(text_page::page_bytes); ++r) {
    s += "  |";
    for (int c = 0; c < text_page::columns; ++c) {
      uint8_t ch = page[size_t(r * text_page::row_bytes + c * 2)];
      s += (ch >= 0x20 && ch < 0x7F) ? char(ch) : (ch == 0 ? ' ' : '#');
    }
    s += "|\n";
  }
  return s;
}
