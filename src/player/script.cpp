// Reading the script into the line table.
#include "player/script.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "screen/notice.h"

char* line_table[line_table_size] = {};

namespace {
// Where the line table's text came from, kept only while notices are taken: the file's offset of
// every byte of the text (carriage returns and what follows a byte 26 are not in the text), the
// offset at which every line of the file begins, and the first text byte of every entry.
struct ScriptPlaces {
  std::vector<uint32_t> text_offset;
  std::vector<uint32_t> line_starts;
  uint32_t entry_start[line_table_size] = {};
  uint8_t entry_length[line_table_size] = {};  // the characters of its text
  int entries = 0;
};
ScriptPlaces places;

EditorPlace place_of_offset(uint32_t offset) {
  const auto after = std::upper_bound(places.line_starts.begin(), places.line_starts.end(), offset);
  const size_t line = size_t(after - places.line_starts.begin());  // at least 1: line 1 starts at 0
  return EditorPlace{int(line), int(offset - places.line_starts[line - 1]) + 1};
}

// The file offset of text byte T (one past the last byte for T at the end).
uint32_t offset_of_text(size_t t) {
  if (t < places.text_offset.size()) return places.text_offset[t];
  return places.text_offset.empty() ? 0 : places.text_offset.back() + 1;
}

// Lines of the file from the one holding OFFSET to the end.
int lines_from(uint32_t offset, bool ends_with_line_feed) {
  const int total = int(places.line_starts.size()) - (ends_with_line_feed ? 1 : 0);
  return total - place_of_offset(offset).line + 1;
}
}  // namespace

void release_line(int i) {
  delete[] line_table[i];
  line_table[i] = nullptr;
}

void line_table_reset() {
  for (int i = 0; i < line_table_size; ++i) release_line(i);
}

void read_script(const std::vector<uint8_t>& bytes, bool read_error) {
  line_table_reset();
  const bool placing = noticing();
  places = ScriptPlaces{};
  // Text-mode view of the file: no carriage returns, nothing from the first byte 26 on.
  std::vector<uint8_t> text;
  text.reserve(bytes.size());
  bool ended_early = false;
  size_t end_byte = bytes.size();
  for (size_t k = 0; k < bytes.size(); ++k) {
    const uint8_t b = bytes[k];
    if (b == 26) {
      ended_early = true;
      end_byte = k;
      break;
    }
    if (b != 13) {
      text.push_back(b);
      if (placing) places.text_offset.push_back(uint32_t(k));
    }
  }
  if (placing) {
    places.line_starts.push_back(0);
    for (size_t k = 0; k < bytes.size(); ++k)
      if (bytes[k] == '\n') places.line_starts.push_back(uint32_t(k + 1));
  }
  size_t pos = 0;
  int entry = 0;
  for (; entry < line_table_size && pos < text.size(); ++entry) {
    if (placing) places.entry_start[entry] = uint32_t(pos);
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
    const size_t kept = std::strlen(line);
    std::memcpy(block, line, kept);  // up to the first byte 0
    line_table[entry] = block;
    if (placing) places.entry_length[entry] = uint8_t(kept);
    if (placing && kept > 0 && kept < n) {
      // A byte 0 inside the line ends its text (one that begins the line ends the run).
      const EditorPlace at = place_of_offset(places.text_offset[places.entry_start[entry] + kept]);
      notice({.kind = NoticeKind::byte_zero, .line = at.line, .column = at.column});
    }
  }
  if (!placing) return;
  places.entries = entry;
  const bool ends_with_line_feed = !bytes.empty() && bytes.back() == '\n';
  if (entry == line_table_size && pos < text.size()) {
    const uint32_t first = places.text_offset[pos];
    const EditorPlace at = place_of_offset(first);
    // Lines up to the byte 26, when there is one.
    int left = lines_from(first, ends_with_line_feed);
    if (ended_early) left = place_of_offset(uint32_t(end_byte)).line - at.line + 1;
    notice({.kind = NoticeKind::lines_not_read, .v = {left}, .line = at.line, .column = at.column});
  }
  if (ended_early) {
    // A byte 26 that only marks the end of the file, as old editors wrote it, loses nothing.
    bool more = false;
    for (size_t k = end_byte + 1; k < bytes.size(); ++k)
      if (bytes[k] != 26 && bytes[k] != '\r' && bytes[k] != '\n' && bytes[k] != ' ' && bytes[k] != '\t')
        more = true;
    if (more) {
      const EditorPlace at = place_of_offset(uint32_t(end_byte));
      const int after = lines_from(uint32_t(end_byte), ends_with_line_feed) - 1;
      notice({.kind = NoticeKind::end_of_file_byte, .v = {after}, .line = at.line, .column = at.column});
    }
  }
}

EditorPlace script_place(int entry, int offset) {
  if (entry < 0 || entry >= places.entries || places.line_starts.empty()) return EditorPlace{1, 1};
  // Past the end of the text: as many columns on from its last character, on the same line.
  const int length = places.entry_length[entry];
  offset = std::max(offset, 0);
  if (length > 0 && offset >= length) {
    EditorPlace p = place_of_offset(offset_of_text(places.entry_start[entry] + size_t(length - 1)));
    p.column += offset - length + 1;
    return p;
  }
  return place_of_offset(offset_of_text(places.entry_start[entry] + size_t(offset)));
}

bool entry_continues_a_line(int entry) {
  if (entry <= 0 || entry >= places.entries) return false;
  // The entry before it ended without a line feed: the two are pieces of one line of the file.
  const size_t start = places.entry_start[entry];
  return start > 0 &&
         place_of_offset(offset_of_text(start - 1)).line == place_of_offset(offset_of_text(start)).line;
}
