// Reading the script into the line table.
#include "player/script.h"

#include <cstring>
#include <new>

char* line_table[line_table_size] = {};

void release_line(int i) {
  delete[] line_table[i];
  line_table[i] = nullptr;
}

void line_table_reset() {
  for (int i = 0; i < line_table_size; ++i) release_line(i);
}

void read_script(const std::vector<uint8_t>& bytes, bool read_error) {
  line_table_reset();
  // Text-mode view of the file: no carriage returns, nothing from the first byte 26 on.
  std::vector<uint8_t> text;
  text.reserve(bytes.size());
  bool ended_early = false;
  for (uint8_t b : bytes) {
    if (b == 26) {
      ended_early = true;
      break;
    }
    if (b != 13) text.push_back(b);
  }
  size_t pos = 0;
  for (int entry = 0; entry < line_table_size && pos < text.size(); ++entry) {
    size_t n = 0;
    char line[line_block_bytes] = {};
    while (n < size_t(line_max_chars) && pos < text.size()) {
      char c = char(text[pos++]);
      line[n++] = c;
      if (c == '\n') break;
    }
    // A line cut short by a read error is dropped, and the reading ends.
    if (read_error && !ended_early && pos == text.size() && n < size_t(line_max_chars) &&
        line[n - 1] != '\n')
      break;
    char* block = new (std::nothrow) char[line_block_bytes]();
    if (!block) continue;  // the entry stays empty; the run will end before it
    std::memcpy(block, line, std::strlen(line));  // up to the first byte 0
    line_table[entry] = block;
  }
}
