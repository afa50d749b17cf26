// The line table: the script's lines, read before the first command runs.
//
// The script is read as a DOS text file: carriage returns vanish wherever they stand, a byte 26
// ends the file, and a line ends after its line feed. A line holds at most 79 characters; the
// rest of a longer line is read as a line of its own. Each line is copied, up to its first byte
// 0, into a zero-filled 80-byte block owned by its entry. The file comes in pieces, and the
// reading stops as soon as nothing more can be used (the table is full or a byte 26 came), so a
// script of any size is read in the memory of one piece and the table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

constexpr int line_table_size = 1000;
constexpr int line_block_bytes = 80;
constexpr int line_max_chars = 79;

// Each entry is null (empty) or an 80-byte block holding one line, zero-terminated.
extern char* line_table[line_table_size];

// Empties the line table and starts reading a script into it from its first byte.
void script_begin();

// Reads PIECE, the next bytes of the script, into the line table; false once nothing more can
// be used (1000 lines are read, or the file ended at a byte 26), so the reading can stop. While
// notices are taken the rest of that piece is looked at too, and nothing after it.
bool script_take(std::span<const uint8_t> piece);

// Ends the reading of a file of FILE_SIZE bytes (0: not known). READ_ERROR: the file could not
// be read further; the line being read is dropped (unless the file had already ended at a byte
// 26 or the table is full).
void script_end(bool read_error, uint64_t file_size = 0);

// Fills the line table from the bytes of the script (script_begin, script_take, script_end).
// A read error after BYTES ends the reading and drops the line being read. Lines past the
// 1000th are not read: the show plays its first 1000 lines.
void read_script(const std::vector<uint8_t>& bytes, bool read_error);

// A place in the script as an editor shows it: line and column, both from 1, counted in 64 bits
// (a column grows with every carriage return, which takes no room in the table).
struct EditorPlace {
  int64_t line = 1;
  int64_t column = 1;
};

// While notices are taken (screen/notice.h), the reading also keeps where every entry came
// from, and reports bytes 0 and 26 that cut the script short and lines past the 1000th, with how
// much of the file is not read.

// The editor place of column OFFSET (from 0) of entry ENTRY: past the entry's end, the end of its
// line (where its line feed is, or just after its last character). Line 1, column 1 when the
// reading kept no places.
EditorPlace script_place(int entry, int offset);

// The editor line (from 1) on which entry ENTRY begins, kept whether or not notices are taken;
// 0 for an entry that holds nothing read.
int64_t script_entry_line(int entry);

// Whether entry ENTRY is the rest of a line cut after 79 characters.
bool entry_continues_a_line(int entry);

// Whether a byte 0 ended the text of entry ENTRY before the end of its line.
bool entry_cut_by_byte_zero(int entry);

// Releases the copy held by entry I.
void release_line(int i);

// Releases every copy (for tests and the end of the run).
void line_table_reset();
