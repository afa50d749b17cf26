// Reading the script into the line table, piece by piece.
#include "player/script.h"

#include <cstring>
#include <new>

char* line_table[line_table_size] = {};

namespace {
// The reading in progress: the line being read and the entry it goes to.
struct ScriptReading {
  char line[line_block_bytes] = {};
  int chars = 0;       // characters of the line so far
  int entry = 0;       // the entry the line goes to
  bool ended = false;  // a byte 26 ended the file
};
ScriptReading reading;

bool table_full() { return reading.entry >= line_table_size; }

// The line read so far goes to its entry, and the next line starts.
void store_line() {
  char* block = new (std::nothrow) char[line_block_bytes]();
  // Without a block the entry stays empty; the run will end before it.
  if (block) std::memcpy(block, reading.line, std::strlen(reading.line));  // up to the first 0
  line_table[reading.entry++] = block;
  std::memset(reading.line, 0, sizeof reading.line);
  reading.chars = 0;
}
}  // namespace

void release_line(int i) {
  delete[] line_table[i];
  line_table[i] = nullptr;
}

void line_table_reset() {
  for (int i = 0; i < line_table_size; ++i) release_line(i);
  reading = ScriptReading{};
}

void script_begin() { line_table_reset(); }

bool script_take(std::span<const uint8_t> piece) {
  for (uint8_t b : piece) {
    if (reading.ended || table_full()) break;
    // Text-mode view of the file: no carriage returns, nothing from the first byte 26 on.
    if (b == 26) {
      reading.ended = true;
      break;
    }
    if (b == 13) continue;
    reading.line[reading.chars++] = char(b);
    if (b == '\n' || reading.chars == line_max_chars) store_line();
  }
  return !reading.ended && !table_full();
}

void script_end(bool read_error) {
  // A line cut short by a read error is dropped; the last line of a file that ends needs no
  // line feed.
  if (reading.chars > 0 && !table_full() && (reading.ended || !read_error)) store_line();
}

void read_script(const std::vector<uint8_t>& bytes, bool read_error) {
  script_begin();
  script_take(bytes);
  script_end(read_error);
}
