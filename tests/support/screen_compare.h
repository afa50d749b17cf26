// Comparing screens cell by cell, with the differences spelled out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using Page = std::vector<uint8_t>;  // 4000 bytes: character then attribute, row-major

// Success when the two pages are equal; otherwise a failure listing each differing cell (row,
// column, expected and actual character and attribute), at most 40 of them.
::testing::AssertionResult same_screen(const Page& expected, const Page& actual);

// A page of blanks in ATTR.
Page blank_page(uint8_t attr = 0x07);

// Reads a 4000-byte dump file (empty when missing or of another size).
Page read_page(const std::string& path);

// Puts TEXT on PAGE from (ROW, COL) in ATTR.
void put_text(Page& page, int row, int col, const std::string& text, uint8_t attr);

// The page's characters as 25 lines of text (for messages).
std::string page_text(const Page& page);
