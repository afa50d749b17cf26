// The checker: notices in, diagnostics out.
//
// The sink keeps every notice as a finding with its editor place; the wording is made here, from
// what the notice says and from the command and window letter of the line being run. A notice
// that a later one of the same line says better is left out (no DOS memory for the close or the
// move that then loses its window), and one bad handle gives one error.
#include "cli/check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/outputs/cast_output.h"
#include "host/system/child_program.h"
#include "host/tables/cp437.h"
#include "player/commands.h"
#include "player/player.h"
#include "player/script.h"
#include "screen/notice.h"

namespace {
struct CheckState {
  std::shared_ptr<const Drive> drive;
  std::vector<Finding> findings;
  bool script_missing = false;
};
// Made at its first use, so that a run without --check neither registers nor runs its
// destructor (and the checker's code stays out of the pages every show touches).
CheckState& check_state() {
  static CheckState state;
  return state;
}

// Script text as the screen shows it, in quotes; long text is cut with an ellipsis.
std::string quoted(std::string_view text, size_t most = 24) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size() && i < most; ++i) {
    const uint8_t b = uint8_t(text[i]);
    if (b >= 0x20 && b < 0x7F) out += char(b);
    else append_utf8(out, cp437_glyph(b).unicode);
  }
  if (text.size() > most) out += "…";
  return out + "\"";
}

// One character of a line, for messages: "x", or what stands there instead.
std::string character(int c) {
  if (c == 0 || c == '\n') return "nothing";
  if (c == ' ') return "a blank";
  if (c == '\t') return "a tab";
  const char one = char(c);
  return quoted(std::string_view(&one, 1));
}

std::string command_name() {
  const char c = notice_context.command;
  return c ? "\"" + std::string(1, c) + "\"" : "this";
}

std::string window_name() {
  const char w = notice_context.window;
  return w >= 'A' && w <= 'Z' ? "window " + std::string(1, w) : "the window";
}

std::string size_at(int width, int height, int row, int col) {
  return std::to_string(width) + "×" + std::to_string(height) + " at row " + std::to_string(row) +
         ", column " + std::to_string(col);
}

// NAME as it may be shown: bytes that are not printable ASCII, but those of UTF-8 text, as \xNN.
std::string shown_name(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The text of the line being run, or empty outside the run.
std::string_view current_line() {
  const int e = notice_context.entry;
  return e >= 0 && e < line_table_size && line_table[e] ? std::string_view(line_table[e]) : std::string_view();
}

int editor_line_of_entry(int entry) { return script_place(entry, 0).line; }

// "(a blank before a comma ends the list)" when the numbers stopped at such a blank.
std::string list_hint(int at) {
  const std::string_view line = current_line();
  size_t i = size_t(std::max(at, 0));
  if (i >= line.size() || (line[i] != ' ' && line[i] != '\t')) return "";
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == ',' ? " (a blank before a comma ends the list)" : "";
}

const char* divider_name(int vertical) { return vertical ? "vertical divider" : "horizontal divider"; }

const char* const open_number_names[] = {
    "kind", "row", "column", "width", "height", "text background", "text foreground",
    "border background", "border foreground", "horizontal divider", "vertical divider"};

// The message of notice N; empty for a notice that is no finding. ERROR says whether it is one.
std::string message_of(const Notice& n, bool& error) {
  error = false;
  const int* v = n.v;
  const std::string does_nothing = ": the " + command_name() + " line does nothing";
  switch (n.kind) {
    case NoticeKind::script_missing: return "";
    case NoticeKind::lines_not_read:
      return "only the first " + std::to_string(line_table_size) +
             " lines are read (each piece of a cut line counts): " +
             (v[0] > 1 ? "this line and the " + plural(v[0] - 1, "line", "lines") + " after it never run"
                       : "this line never runs");
    case NoticeKind::end_of_file_byte:
      return "a byte 26 (Ctrl-Z) ends the script here: " +
             (v[0] > 0 ? "the rest of the file, " + plural(v[0], "more line", "more lines") + ", is never read"
                       : std::string("the rest of the line is never read"));
    case NoticeKind::byte_zero: return "a byte 0 ends the text of this line here: the rest of the line is not read";
    case NoticeKind::line_cut:
      return std::string("the line is longer than 79 characters: from here on it runs as a line of its own, ") +
             (v[0] ? "as a " + std::string("\"") + notice_context.command + "\" command"
                   : "which does nothing") +
             "; split the line";
    case NoticeKind::script_ends_early:
      return "the line begins with a byte 0: the show ends here, and the " +
             plural(v[0], "line", "lines") + " after it never run";
    case NoticeKind::unknown_command: {
      const int first = v[1];
      const char upper = char(first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first);
      if (first != 0 && command_handler(upper))
        return "the line begins with a blank, so " + character(first) +
               " is not read as a command (the command letter stands in column 1): the line does nothing";
      return character(v[0]) + " is not a command: the line does nothing";
    }
    case NoticeKind::numbers_missing: {
      const std::string needs = v[0] == 1 ? "a number (" + std::string(n.name) + ")"
                                          : std::to_string(v[0]) + " numbers (" + n.name + ")";
      return command_name() + " needs " + needs + " and finds " +
             (v[1] == 0 ? std::string("none") : std::to_string(v[1])) + list_hint(n.at) + does_nothing;
    }
    case NoticeKind::comma_missing:
      return "\"L\" needs a comma before its text (" +
             std::string(v[0] == 1 ? "row,text" : "row,col,text") + "): the line writes nothing";
    case NoticeKind::open_numbers_stop:
      return "the numbers stop here, at " + character(uint8_t(current_line()[size_t(n.at)])) +
             list_hint(n.at) + ": the rest of the line is not read, and the last " +
             plural(11 - v[0], "number", "numbers") + " of this window come from the previous \"O\" line";
    case NoticeKind::open_numbers_unset: {
      std::string names;
      for (int i = v[1]; i < 9; ++i) {
        if (!names.empty()) names += i == 8 ? " and " : ", ";
        names += open_number_names[i];
      }
      const bool colours_only = v[1] >= 5;
      return "\"O\" gives " + std::to_string(v[0]) + " of its 11 numbers and no \"O\" line before it "
             "gave the rest: " + names + (v[1] == 8 ? " is 0" : " are 0") +
             (colours_only ? " (black)" : "");
    }
    case NoticeKind::no_slot: {
      const int c = v[0];
      std::string what = c >= 'a' && c <= 'z'
                             ? character(c) + " names no window (window letters are upper case: \"" +
                                   char(c - 'a' + 'A') + "\")"
                             : (c == 0 || c == '\n' ? std::string("the line names no window")
                                                    : character(c) + " names no window (the letters A to Z do)");
      if (notice_context.command == 'O')
        return what + ": the \"O\" line opens nothing, but its numbers are kept for the next \"O\" line";
      return what + does_nothing;
    }
    case NoticeKind::slot_empty: {
      std::string why;
      const std::string line = v[1] >= 0 ? std::to_string(editor_line_of_entry(v[1])) : "";
      switch (v[0]) {
        case slot_closed: why = "it was closed on line " + line; break;
        case slot_open_refused: why = "its open on line " + line + " was refused"; break;
        case slot_move_failed: why = "it was lost when its move on line " + line + " failed"; break;
        default: why = "it is never opened before this line"; break;
      }
      return window_name() + " is not open (" + why + ")" + does_nothing;
    }
    case NoticeKind::bad_form:
      switch (notice_context.command) {
        case 'L': {
          const int c = v[0];
          const bool lower = c == 'c' || c == 'l';
          return "\"L\" needs \"C\" (centred) or \"L\" (at a column) in column 3, and finds " + character(c) +
                 (lower ? " (only upper case counts)" : "") + ": the line writes nothing";
        }
        case 'T':
          return "\"T\" needs a position digit 1 to 6 in column 3, and finds " + character(v[0]) +
                 ": the title is not written";
        case 'A':
          return "\"A\" needs \"B\" (border) or \"W\" (text) in column 3, and finds " + character(v[0]) +
                 ": the line changes nothing";
        default: return "";
      }
    case NoticeKind::bad_style:
      return "\"S\" needs a style digit 1 to 8 in column 2, and finds " + character(v[0]) +
             ": the border style stays as it was";
    case NoticeKind::backdrop_no_comma:
      return "\"B\" needs its fill character in column 3 and a comma in column 4 (\"B #,1,14\"), and finds " +
             character(v[0]) + " there: the line does nothing";
    case NoticeKind::close_lost:
      return window_name() + " cannot be closed: there is no DOS memory to bring it to the front; "
             "it stays on the screen, and no later line reaches it";
    case NoticeKind::reopen_lost:
      return "the window that " + window_name() + " holds cannot be closed before the new one opens "
             "(no DOS memory to bring it to the front): it stays on the screen, out of reach";
    case NoticeKind::move_lost:
      return "there is no DOS memory to move " + window_name() + ": it stays where it was, but no later "
             "line reaches it";
    case NoticeKind::last_char_dropped: {
      const int e = notice_context.entry;
      const bool full = current_line().size() == size_t(line_max_chars);
      const bool longer = full && e + 1 < line_table_size && line_table[e + 1] &&
                          entry_continues_a_line(e + 1) && std::strcmp(line_table[e + 1], "\n") != 0;
      if (longer)
        return "the line is cut after 79 characters, and the text loses the last of them, " + character(v[0]);
      return std::string(full ? "the line is 79 characters long, so its line feed is read as a line of its own"
                              : "the script's last line has no line feed") +
             ": the text loses its last character, " + character(v[0]) +
             (full ? "; shorten the line" : "; end the line with a line feed");
    }
    case NoticeKind::installer_missing: {
      const Drive& drive = *check_state().drive;
      if (!drive.stat("install.exe"))
        return "there is no install.exe beside the script: the \"*\" line starts nothing";
      const std::string dos = dos_program_kind(drive, "install.exe");
      if (!dos.empty())
        return "install.exe is a DOS program (" + dos + "), which this machine cannot run: the \"*\" line starts nothing";
      if (drive.host_path("install.exe").empty())
        return "install.exe is on a disk image or in an archive, whose programs are never run: the \"*\" line starts nothing";
      return "install.exe cannot be started (it is not an executable file): the \"*\" line starts nothing";
    }
    case NoticeKind::pause_no_count:
      return "\"P\" has no count, so the pause does not wait (\"P 5\" waits about five seconds)";
    case NoticeKind::never_pauses:
      return v[0] == 0
                 ? "the show never pauses: it flashes by and ends on a cleared screen (\"P 5\" waits "
                   "about five seconds)"
                 : "the show never pauses: its \"P\" lines all have counts below 2, which do not wait, "
                   "so it flashes by and ends on a cleared screen";
    case NoticeKind::open_does_not_fit: {
      const int row = v[0], col = v[1], width = v[2], height = v[3], B = v[4];
      std::string fix;
      if (row + B >= 25 || row < 0) fix = "row " + std::to_string(row) + " leaves no room on the screen";
      else if (row + height + B > 25)
        fix = "at row " + std::to_string(row) + " its height can be " + std::to_string(25 - B - row) + " at most";
      else if (col + B >= 80 || col < 0) fix = "column " + std::to_string(col) + " leaves no room on the screen";
      else fix = "at column " + std::to_string(col) + " its width can be " + std::to_string(80 - B - col) + " at most";
      return window_name() + " (" + size_at(width, height, row, col) +
             ") does not fit on the screen; the \"O\" line opens nothing (" + fix + ")";
    }
    case NoticeKind::open_too_small:
      return window_name() + " (" + std::to_string(v[0]) + "×" + std::to_string(v[1]) +
             ") has no text area: width and height must be 1 or more; the \"O\" line opens nothing";
    case NoticeKind::open_bad_place:
      error = true;
      if (v[1] < 0 || v[1] > 4)
        return "kind " + std::to_string(v[0]) + " is no kind of window (1000 borderless, 800 exploding, "
               "500 shadowed, or a video page 0 to 4): the show ends here with status 1, as for a bad "
               "window handle";
      return window_name() + " starts off the screen (row " + std::to_string(v[2]) + ", column " +
             std::to_string(v[3]) + "): the show ends here with status 1, as for a bad window handle";
    case NoticeKind::open_other_page:
      return "kind " + std::to_string(v[0]) + " opens " + window_name() + " on video page " +
             std::to_string(v[0]) + ", which is not shown (kind 0 is a plain window on the screen)";
    case NoticeKind::open_no_memory:
      return "there is no memory for " + window_name() + ": the \"O\" line opens nothing";
    case NoticeKind::shadow_does_not_fit:
      return window_name() + " (" + size_at(v[2], v[3], v[0], v[1]) +
             ") fits, but its shadow does not (it takes one more row below and two more columns to the "
             "right): the window is taken down again and the \"O\" line opens nothing";
    case NoticeKind::divider_dropped: {
      const std::string what = std::string("the ") + divider_name(v[0]) + " " + std::to_string(v[1]);
      if (v[3] == 0) return window_name() + " has no frame, so " + what + " is dropped";
      return what + " lies outside " + window_name() + " (1 to " + std::to_string(v[2]) +
             ", or 0 for none) and is dropped";
    }
    case NoticeKind::no_dos_memory: {
      const char c = notice_context.command;
      if (c == 'C' || c == 'M' || c == 'O') return "";  // the line's own notice says what is lost
      return "there is not enough DOS memory to bring " + window_name() +
             " to the front (a restack takes a 4000-byte snapshot; see --dos-memory)" + does_nothing;
    }
    case NoticeKind::move_does_not_fit: {
      const int extra_rows = v[5] ? 1 : 0, extra_cols = v[5] ? 2 : 0;
      const int last_row = 25 - v[3] - v[4] - extra_rows, last_col = 80 - v[2] - v[4] - extra_cols;
      return window_name() + " (" + std::to_string(v[2]) + "×" + std::to_string(v[3]) +
             (v[5] ? ", with its shadow" : "") + ") does not fit at row " + std::to_string(v[0]) +
             ", column " + std::to_string(v[1]) + ": the \"M\" line moves nothing (rows 0 to " +
             std::to_string(last_row) + " and columns 0 to " + std::to_string(last_col) + " fit)";
    }
    case NoticeKind::text_row_refused:
      if (v[2] == 2 && (v[0] < 0 || v[0] >= v[1]))
        return "row " + std::to_string(v[0]) + " is not a text row of " + window_name() + " (0 to " +
               std::to_string(v[1] - 1) + "): the text is not written";
      if (v[0] < 0)
        return "row " + std::to_string(v[0]) + " lies above " + window_name() + ": the text is not written";
      return "row " + std::to_string(v[0]) + " of " + window_name() + " lies below the screen: the text is not written";
    case NoticeKind::text_row_outside:
      if (v[0] < 0 && v[2] == 2 && v[0] == -1)
        return "row -1 is the top of " + window_name() + "'s frame: the text is written over the frame";
      return "row " + std::to_string(v[0]) + " lies " + (v[0] < 0 ? "above" : "below") + " the text area of " +
             window_name() + " (rows 0 to " + std::to_string(v[1] - 1) +
             "): the text is written outside the window, and closing it does not take the text away";
    case NoticeKind::text_starts_left: {
      const std::string_view line = current_line();
      const bool centred = notice_context.command == 'L' && line.size() > 2 && line[2] == 'C';
      const std::string where = v[2] == 2 && v[0] == -1
                                    ? "over its frame"
                                    : "outside the window, where closing it does not take the text away";
      return std::string(centred ? "centred text wider than " + window_name() + " (" +
                                       std::to_string(v[1]) + " columns) starts"
                                 : "text starts") +
             " at column " + std::to_string(v[0]) + ", left of the text area: it is written " + where;
    }
    case NoticeKind::text_cut:
      if (v[1] >= v[0])
        return "column " + std::to_string(v[1]) + " is past the last column (" + std::to_string(v[0] - 1) +
               ") of " + window_name() + ": nothing is written";
      return "text is cut after column " + std::to_string(v[0] - 1) + " of " + window_name() + ": " +
             quoted(n.text) + " is not written";
    case NoticeKind::text_off_screen:
      error = true;
      return "the text starts off the screen (row " + std::to_string(v[0]) + ", column " +
             std::to_string(v[1]) + "): the show ends here with status 1, as for a bad window handle";
    case NoticeKind::title_too_long:
      return "the title (" + plural(v[0], "character", "characters") + ") is longer than the frame of " +
             window_name() + " is wide (" + std::to_string(v[1]) + "): it is not written; shorten it to " +
             std::to_string(v[1]);
    case NoticeKind::title_no_frame:
      return window_name() + " has no frame: the title is not written";
    case NoticeKind::title_outside:
      return std::string("the title runs one column past the ") + (v[0] ? "right" : "left") +
             " corner of " + window_name() + "'s frame: that cell stays on the screen after the window "
             "closes; shorten it by one";
    case NoticeKind::title_off_screen:
      error = true;
      return "the title runs off the screen: the show ends here with status 1, as for a bad window handle";
    case NoticeKind::divider_out_of_range:
      return std::string("the ") + divider_name(v[0]) + " " + std::to_string(v[1]) + " lies outside " +
             window_name() + " (1 to " + std::to_string(v[2]) + ", or 0 to remove it)" +
             ": the " + command_name() + " line changes nothing";
    case NoticeKind::divider_no_frame:
      return window_name() + " has no frame: the " + command_name() + " line draws no divider";
    case NoticeKind::bad_handle:
      error = true;
      return std::string("bad window handle in ") + (n.name ? n.name : "a window operation") +
             ": the show ends here with status 1";
  }
  return "";
}

bool has_error(int entry) {
  for (const Finding& f : check_state().findings)
    if (f.error && f.entry == entry) return true;
  return false;
}

void add(Finding f) {
  for (const Finding& g : check_state().findings)
    if (g.line == f.line && g.column == f.column && g.message == f.message) return;
  check_state().findings.push_back(std::move(f));
}

void take_notice(const Notice& n) {
  if (n.kind == NoticeKind::script_missing) {
    check_state().script_missing = true;
    return;
  }
  const int entry = notice_context.entry;
  if (n.line == 0 && entry < 0 && n.kind != NoticeKind::never_pauses) return;  // the shutdown
  // A bad handle after the error that caused it adds nothing.
  if (n.kind == NoticeKind::bad_handle && has_error(entry)) return;

  Finding f;
  f.message = message_of(n, f.error);
  if (f.message.empty()) return;
  if (n.line > 0) {
    f.line = n.line;
    f.column = n.column;
  } else if (entry >= 0) {
    int at = n.at;
    const std::string_view line = current_line();
    if (at < 0 && !n.text.empty() && n.text.data() >= line.data() &&
        n.text.data() <= line.data() + line_block_bytes)
      at = int(n.text.data() - line.data());
    const EditorPlace p = script_place(entry, std::max(at, 0));
    f.line = p.line;
    f.column = p.column;
    f.entry = entry;
  }
  add(std::move(f));
}
}  // namespace

void check_begin(std::shared_ptr<const Drive> drive) {
  CheckState& check = check_state();
  check = CheckState{};
  check.drive = std::move(drive);
  notice_sink = take_notice;
}

void check_end() { notice_sink = nullptr; }

const std::vector<Finding>& check_findings() { return check_state().findings; }

std::string check_report(const std::string& file, bool json) {
  std::vector<Finding> sorted = check_state().findings;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Finding& a, const Finding& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  // The show ends at an error: what comes after it was never run, so never checked.
  for (Finding& f : sorted)
    if (f.error && f.entry >= 0 && script_place(f.entry + 1, 0).line > f.line)
      f.message += "; the lines after it were not checked";
  std::string out;
  if (json) {
    // JSON Lines: one object a finding, for a CI's annotations.
    for (const Finding& f : sorted) {
      out += "{\"file\": \"";
      json_escape(file, out);
      out += "\", \"line\": " + std::to_string(f.line) + ", \"column\": " + std::to_string(f.column) +
             ", \"severity\": \"" + (f.error ? "error" : "warning") + "\", \"message\": \"";
      json_escape(f.message, out);
      out += "\"}\n";
    }
    return out;
  }
  const std::string shown = shown_name(file);
  int warnings = 0, errors = 0;
  for (const Finding& f : sorted) {
    (f.error ? errors : warnings)++;
    out += shown + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
           (f.error ? "error: " : "warning: ") + f.message + "\n";
  }
  if (warnings == 0 && errors == 0) return out + shown + ": no problems found\n";
  std::string summary;
  if (warnings) summary = plural(warnings, "warning", "warnings");
  if (errors) summary += (summary.empty() ? "" : ", ") + plural(errors, "error", "errors");
  return out + shown + ": " + summary + "\n";
}

std::string check_script_path(const Drive& drive, const std::string& named, std::string& why) {
  const std::optional<DriveEntry> entry = drive.stat("install.win");
  const std::string path = entry ? (named == "." ? entry->name : named + "/" + entry->name)
                                 : (named == "." ? std::string("install.win") : named + "/install.win");
  why.clear();
  if (!entry) {
    why = "there is no install.win in '" + shown_name(named) + "' (any case of the name was looked for)";
    return path;
  }
  if (entry->directory) {
    why = shown_name(path) + " is a directory, not a script";
    return path;
  }
  // Only a regular file is read: a FIFO or a device would hold the check up, or never end.
  const std::string host = drive.host_path(entry->name);
  struct stat st;
  if (!host.empty() && stat(host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    why = shown_name(path) + " is " + (S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device" : "a socket") +
          ", not a regular file";
    return path;
  }
  std::string reason;
  if (!drive.open(entry->name, &reason)) why = "cannot read " + shown_name(path) + ": " + (reason.empty() ? "it cannot be opened" : reason);
  return path;
}

CheckHost::CheckHost(std::shared_ptr<const Drive> drive, std::string named, CheckOptions options)
    : HeadlessHost(HeadlessConfig{drive, {}, {}, options.encoding}),
      drive_(std::move(drive)),
      named_(std::move(named)),
      options_(options) {}

int CheckHost::run_program(const std::string& name, const std::vector<std::string>&) {
  // Only looked for: a check starts nothing.
  return dos_program_kind(*drive_, name).empty() && can_spawn(drive_->host_path(name)) ? 0 : -1;
}

void CheckHost::write_stdout(const std::string&) {}

void CheckHost::finish(int status) {
  check_end();
  CheckState& check = check_state();
  std::string why;
  const std::string path = check_script_path(*drive_, named_, why);
  if (check.script_missing) {
    std::fprintf(stderr, "winshow: %s\n", why.empty() ? ("cannot read " + shown_name(path)).c_str() : why.c_str());
    std::exit(2);
  }
  if (status != 0 && std::none_of(check.findings.begin(), check.findings.end(),
                                  [](const Finding& f) { return f.error; })) {
    // A bad handle found where nothing listened (inside an operation that reports for itself).
    const EditorPlace p = script_place(notice_context.entry, 0);
    check.findings.push_back(Finding{p.line, p.column, true,
                                     "bad window handle: the show ends here with status " + std::to_string(status),
                                     notice_context.entry});
  }
  const std::string report = check_report(path, options_.json);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  std::exit(check.findings.empty() ? 0 : 1);
}

void run_check(std::shared_ptr<const Drive> drive, const std::string& named,
               const PcConfig& config, const CheckOptions& options) {
  // A script that cannot be read is said to be so at once, as it is, before anything plays.
  std::string why;
  check_script_path(*drive, named, why);
  if (!why.empty()) {
    std::fprintf(stderr, "winshow: %s\n", why.c_str());
    std::exit(2);
  }
  CheckHost host(drive, named, options);
  check_begin(std::move(drive));
  pc_start(&host, config);
  player_main();
  end_program(0);
}
