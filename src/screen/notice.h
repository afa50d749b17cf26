// Notices: what the player and the window manager did not do, and why.
//
// A layer that refuses, drops or cuts something a script asked for says so here, in a Notice,
// at the very point where it decides. Nobody listens during a show: the sink is null, and the
// cost of a notice is one test of it. `winshow --check` installs a sink that turns the notices
// into diagnostics with the script line they came from: the player's run loop keeps
// notice_context up to date with the line table entry being run, its command and its window
// letter. A sink only records; it never touches the emulated PC, so what the show does is the
// same with or without it.
#pragma once

#include <string_view>

enum class NoticeKind {
  // Reading the script (each with its editor place in line/column).
  script_missing,     // no install.win: nothing plays
  lines_not_read,     // past the 1000th line; v[0] editor lines not read
  end_of_file_byte,   // a byte 26 ends the file; v[0] editor lines after it
  byte_zero,          // a byte 0 ends the text of its line
  // The run (at: column within the line being run, -1 for the whole line).
  line_cut,           // the rest of a line cut at 79 characters runs; v[0] 1 when it is a command
  script_ends_early,  // the run stops at a line that begins with a byte 0; v[0] entries after it
  unknown_command,    // v[0] the character; v[1] the first one after leading blanks, or 0
  numbers_missing,    // v[0] needed, v[1] read; name: what the numbers are
  comma_missing,      // "L": no comma before the text; v[0] commas needed
  open_numbers_stop,  // "O": the numbers stop early; v[0] read
  open_numbers_unset, // "O": numbers no "O" line has given are 0; v[0] read, v[1] first unset
  no_slot,            // column 1 names no window; v[0] the character
  slot_empty,         // v[0] why (slot_never_opened, ...), v[1] entry of the line that emptied it
  bad_form,           // column 2 is no form of the command; v[0] the character
  bad_style,          // "S" without a style digit 1..8; v[0] the character, or 0
  backdrop_no_comma,  // "B" without a comma in column 3; v[0] the character there, or 0
  close_lost,         // "C": the window could not be closed; it stays, out of reach
  reopen_lost,        // "O": the window the slot held could not be closed; it stays
  move_lost,          // "M": the move failed for want of memory; the slot is emptied
  last_char_dropped,  // "L"/"T" text loses its last character; v[0] the character
  installer_missing,  // "*": install.exe cannot be started
  pause_no_count,     // "P" without a count does not wait
  never_pauses,       // the show ends without a pause that waits; v[0] the pauses that began
  // The window manager.
  open_does_not_fit,   // v: row, col, width, height, border
  open_too_small,      // v: width, height
  open_bad_place,      // error: v: kind, page, row, col
  open_other_page,     // v: page
  open_no_memory,
  shadow_does_not_fit, // v: row, col, width, height, border
  divider_dropped,     // at open; v: 0 horizontal / 1 vertical, position, limit, border
  no_dos_memory,       // a snapshot or swap block could not be had
  move_does_not_fit,   // v: row, col, width, height, border, shadow
  text_row_refused,    // v: row, height, border, the screen row it would be on
  text_row_outside,    // written outside the text area; v: row, height, border
  text_starts_left,    // v: column, width, border
  text_cut,            // v: width; text: what is cut off
  text_off_screen,     // error: v: screen row, screen column
  title_too_long,      // v: length, span; text: the title
  title_no_frame,
  title_outside,       // v: 0 left / 1 right of the frame
  title_off_screen,    // error
  divider_out_of_range,  // v: 0 horizontal / 1 vertical, position, limit
  divider_no_frame,      // v: 0 horizontal / 1 vertical
  bad_handle,          // error: name: the operation
};

// Why a slot holds no window (NoticeKind::slot_empty).
enum : int { slot_never_opened, slot_closed, slot_open_refused, slot_move_failed };

struct Notice {
  NoticeKind kind;
  int at = -1;                // column (from 0) within the line being run; -1 the whole line
  int v[6] = {};              // numbers the kind gives (above)
  std::string_view text = {}; // text of the line concerned (it points into the line)
  const char* name = nullptr; // what the numbers are, or the operation of a bad handle
  int line = 0, column = 0;   // an editor place of its own (reading), 0 when none
};

using NoticeSink = void (*)(const Notice&);

// Null during a show; set by --check.
extern NoticeSink notice_sink;

// The line being run: its line table entry (-1 outside the run), command and window letter.
struct NoticeContext {
  int entry = -1;
  char command = 0;
  char window = 0;
};
extern NoticeContext notice_context;

// Whether anyone listens.
inline bool noticing() { return notice_sink != nullptr; }

// Hands N to the sink, if there is one.
inline void notice(const Notice& n) {
  if (notice_sink) notice_sink(n);
}

// While one of these lives, nothing is noticed (for the parts of an operation whose refusals are
// reported by the operation itself).
class NoticesHeld {
 public:
  NoticesHeld() : kept_(notice_sink) { notice_sink = nullptr; }
  ~NoticesHeld() { notice_sink = kept_; }
  NoticesHeld(const NoticesHeld&) = delete;
  NoticesHeld& operator=(const NoticesHeld&) = delete;

 private:
  NoticeSink kept_;
};
