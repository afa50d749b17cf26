// Reading the script into the line table, piece by piece.
#include "player/script.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <vector>

#include "platform/heap.h"
#include "screen/notice.h"

char* line_table[line_table_size] = {};

namespace {
// The reading in progress: the line being read and the entry it goes to.
struct ScriptReading {
  char line[line_block_bytes] = {};
  int chars = 0;       // characters of the line so far
  int entry = 0;       // the entry the line goes to
  bool ended = false;  // a byte 26 ended the file
  std::bitset<line_table_size> ends_line;  // the entries that end with a line feed
};
ScriptReading reading;

// Where the line table's text came from, kept only while notices are taken: the editor place of
// every character of every entry, and what is needed to tell of lines past the 1000th and of
// text after a byte 26. The file is read no further than the show reads it: to the end of the
// piece in which the reading stops, so that a file of any size costs what playing it costs; what
// lies beyond is told by its size alone.
struct ScriptPlaces {
  bool on = false;
  uint64_t line = 1;           // the editor line of the next byte, from 1
  uint64_t column = 1;         // ... and its column, from 1 (carriage returns count)
  uint64_t offset = 0;         // ... and its offset in the file
  bool stopped = false;        // the reading stopped before the end of the file
  bool last_was_line_feed = false;
  std::vector<EditorPlace> chars;  // line_max_chars places for every entry read so far
  uint8_t entry_length[line_table_size] = {};
  bool entry_continues[line_table_size] = {};  // the rest of a line cut after 79 characters
  bool entry_cut[line_table_size] = {};        // a byte 0 ended its text early
  bool next_continues = false;
  // Text that did not fit in the table: where it began, and the lines up to the end or a 26.
  bool unread = false;
  EditorPlace first_unread;
  uint64_t first_unread_offset = 0;
  // A byte 26: where it stood, and whether anything but blanks and more 26s follows it.
  EditorPlace end_byte;
  uint64_t end_byte_offset = 0;
  bool after_end = false;
};
ScriptPlaces places;

bool table_full() { return reading.entry >= line_table_size; }

// The line read so far goes to its entry, and the next line starts.
void store_line() {
  char* block = static_cast<char*>(heap_take(line_block_bytes));
  const size_t kept = std::strlen(reading.line);  // up to the first byte 0
  // Without a block the entry stays empty; the run will end before it.
  if (block) std::memcpy(block, reading.line, kept);
  const int entry = reading.entry++;
  line_table[entry] = block;
  reading.ends_line[size_t(entry)] = reading.line[reading.chars - 1] == '\n';
  if (places.on) {
    places.entry_length[entry] = uint8_t(kept);
    places.entry_continues[entry] = places.next_continues;
    places.next_continues = reading.line[reading.chars - 1] != '\n';  // cut at 79 characters
    places.entry_cut[entry] = kept < size_t(reading.chars);
    if (kept > 0 && kept < size_t(reading.chars)) {
      // A byte 0 inside the line ends its text (one that begins the line ends the run).
      const EditorPlace at = places.chars[size_t(entry) * line_max_chars + kept];
      notice({.kind = ByteZero{}, .line = at.line, .column = at.column});
    }
  }
  std::memset(reading.line, 0, sizeof reading.line);
  reading.chars = 0;
}

// Moves the editor place past byte B.
void step_place(uint8_t b) {
  if (b == '\n') {
    ++places.line;
    places.column = 1;
  } else {
    ++places.column;
  }
  ++places.offset;
  places.last_was_line_feed = b == '\n';
}

EditorPlace place_now() { return EditorPlace{int64_t(places.line), int64_t(places.column)}; }

// The lines of the file from LINE to its end (a last line feed begins no line of its own).
int64_t lines_from(int64_t line) {
  const int64_t total = int64_t(places.line) - (places.last_was_line_feed ? 1 : 0);
  return total - line + 1;
}
}  // namespace

void release_line(int i) {
  heap_give(line_table[i]);
  line_table[i] = nullptr;
}

void line_table_reset() {
  for (int i = 0; i < line_table_size; ++i) release_line(i);
  reading = ScriptReading{};
}

void script_begin() {
  line_table_reset();
  places.on = noticing();
  if (!places.on) return;  // nothing else of it is looked at (or touched) then
  places = ScriptPlaces{};
  places.on = true;
  // Room for every entry, taken as entries come (a short script touches little of it).
  places.chars.reserve(size_t(line_table_size) * line_max_chars);
}

bool script_take(std::span<const uint8_t> piece) {
  for (uint8_t b : piece) {
    if (!places.on && (reading.ended || table_full())) break;
    if (reading.ended) {
      // Past a byte 26: nothing is read; a checker only looks whether something would be lost.
      if (b != 26 && b != '\r' && b != '\n' && b != ' ' && b != '\t') places.after_end = true;
      step_place(b);
      continue;
    }
    // Text-mode view of the file: no carriage returns, nothing from the first byte 26 on.
    if (b == 26) {
      reading.ended = true;
      if (places.on) {
        places.end_byte = place_now();
        places.end_byte_offset = places.offset;
      }
      step_place(b);
      continue;
    }
    if (b == 13) {
      if (places.on) step_place(b);
      continue;
    }
    if (table_full()) {
      // Only a checker gets here: the text that the table has no room for.
      if (!places.unread) {
        places.unread = true;
        places.first_unread = place_now();
        places.first_unread_offset = places.offset;
      }
      step_place(b);
      continue;
    }
    if (places.on) {
      if (reading.chars == 0) places.chars.resize(size_t(reading.entry + 1) * line_max_chars);
      places.chars[size_t(reading.entry) * line_max_chars + size_t(reading.chars)] = place_now();
      step_place(b);
    }
    reading.line[reading.chars++] = char(b);
    if (b == '\n' || reading.chars == line_max_chars) store_line();
  }
  // A checker goes on to the end of the piece, which is read already, and stops where the show
  // stops.
  const bool more = !reading.ended && !table_full();
  if (!more) places.stopped = true;
  return more;
}

void script_end(bool read_error, uint64_t file_size) {
  // A line cut short by a read error is dropped; the last line of a file that ends needs no
  // line feed.
  if (reading.chars > 0 && !table_full() && (reading.ended || !read_error)) store_line();
  if (!places.on) return;
  // Whether the reading saw the whole file, and the file's size when it is known.
  const bool whole = !places.stopped || (file_size > 0 && places.offset >= file_size);
  const int64_t size = !places.stopped ? int64_t(places.offset)
                       : file_size > 0 ? int64_t(std::max(file_size, places.offset))
                                       : -1;
  if (table_full() && !reading.ended && !places.unread && !whole) {
    // The table filled up at the end of a piece: the text it has no room for begins there.
    places.unread = true;
    places.first_unread = place_now();
    places.first_unread_offset = places.offset;
  }
  if (places.unread) {
    // Lines up to the byte 26, when there is one.
    const bool counted = reading.ended || whole;
    const int64_t left = reading.ended ? places.end_byte.line - places.first_unread.line + 1
                         : whole       ? lines_from(places.first_unread.line)
                                       : 0;
    const int64_t until = reading.ended ? int64_t(places.end_byte_offset) : size;
    const bool mid_line = places.first_unread.column > 1;
    notice({.kind = LinesNotRead{.lines_left = left, .lines_held = line_table_size,
                                 .lines_read = places.first_unread.line - 1, .mid_line = mid_line,
                                 .lines_counted = counted,
                                 .bytes_left = until < 0 ? -1 : until - int64_t(places.first_unread_offset)},
            .line = places.first_unread.line, .column = places.first_unread.column});
  }
  // A byte 26 that only marks the end of the file, as old editors wrote it, loses nothing; what
  // follows it unseen may.
  if (reading.ended && (places.after_end || !whole)) {
    const int64_t after = whole ? lines_from(places.end_byte.line) - 1 : 0;
    notice({.kind = EndOfFileByte{.lines_after = after, .lines_counted = whole,
                                  .bytes_after = size < 0 ? -1 : size - int64_t(places.end_byte_offset) - 1},
            .line = places.end_byte.line, .column = places.end_byte.column});
  }
}

void read_script(const std::vector<uint8_t>& bytes, bool read_error) {
  script_begin();
  script_take(bytes);
  script_end(read_error, bytes.size());
}

EditorPlace script_place(int entry, int offset) {
  if (!places.on || entry < 0 || entry >= reading.entry) return EditorPlace{1, 1};
  // Past the end of the text: the end of its line as an editor shows it, where the line feed is
  // (or just after the last character of a line without one), never a column the line lacks.
  const int length = places.entry_length[entry];
  const EditorPlace* chars = &places.chars[size_t(entry) * line_max_chars];
  offset = std::max(offset, 0);
  if (length > 0 && offset >= length) {
    EditorPlace p = chars[length - 1];
    const char* text = line_table[entry];
    if (!text || text[length - 1] != '\n') p.column += 1;
    return p;
  }
  if (offset < line_max_chars && (offset < length || length == 0)) return chars[offset];
  return chars[0];
}

int64_t script_entry_line(int entry) {
  if (entry < 0 || entry >= reading.entry) return 0;
  int64_t line = 1;
  for (int i = 0; i < entry; ++i) line += reading.ends_line[size_t(i)] ? 1 : 0;
  return line;
}

bool entry_cut_by_byte_zero(int entry) {
  if (!places.on || entry < 0 || entry >= reading.entry) return false;
  return places.entry_cut[entry];
}

bool entry_continues_a_line(int entry) {
  if (!places.on || entry <= 0 || entry >= reading.entry) return false;
  return places.entry_continues[entry];
}
