// The notice sink, the context of the line being run, and the words of every kind of notice.
//
// The words tell a person what the show asked for, what it got, and what to change; they read
// the kind's own fields, and the scene for what only the listener knows (the line being run, how
// script text is shown, whether the drive holds the installer).
#include "screen/notice.h"

#include <algorithm>

#include "host/text_page.h"

NoticeSink notice_sink = nullptr;
NoticeContext notice_context;

namespace {
// Script text in quotes as the scene shows it; long text is cut with an ellipsis.
std::string quoted(const NoticeScene& s, std::string_view text, size_t most = 24) {
  // The scene's own quoting wins when it is set. The fallback counts bytes: text of exactly MOST
  // bytes is shown whole, and one byte more brings the ellipsis.
  if (s.quote) return s.quote(text, most);
  return "\"" + std::string(text.substr(0, most)) + (text.size() > most ? "…" : "") + "\"";
}

// One character of a line, for messages: "x", or what stands there instead.
std::string character(const NoticeScene& s, int c) {
  // 0 stands for a place past the end of the line, as OpenNumbersStop passes it, so a line that is
  // too short reads "finds nothing".
  if (c == 0 || c == '\n') return "nothing";
  if (c == ' ') return "a blank";
  if (c == '\t') return "a tab";
  // The view handed on points at this local character, which is enough because quoted() returns a
  // string of its own.
  const char one = char(c);
  return quoted(s, std::string_view(&one, 1));
}

std::string command_name(const NoticeScene& s) {
  return s.command ? "\"" + std::string(1, s.command) + "\"" : "this";
}

std::string window_name(const NoticeScene& s) {
  // A letter outside A to Z gives the general phrase, so a sentence built on it still reads well
  // when no window is known.
  return s.window >= 'A' && s.window <= 'Z' ? "window " + std::string(1, s.window) : "the window";
}

// The tail of a sentence: it brings its own colon, so a caller appends it directly after its last
// word, with no punctuation before it.
std::string does_nothing(const NoticeScene& s) {
  return ": the " + command_name(s) + " line does nothing";
}

// Mind the order of the arguments: size first, width before height, then place, row before column.
// All four are plain ints, so a swapped pair would compile and give a wrong message.
std::string size_at(int width, int height, int row, int col) {
  return std::to_string(width) + "×" + std::to_string(height) + " at row " + std::to_string(row) +
         ", column " + std::to_string(col);
}

// Only 1 takes the singular, so 0 reads "0 lines". A caller may pass the verb along with the noun,
// as not_looked_at() does: 1 gives "1 byte is", 2 gives "2 bytes are".
std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "(a blank before a comma ends the list)" when the numbers stopped at such a blank.
std::string list_hint(const NoticeScene& s) {
  const std::string_view line = s.line;
  // A negative position is raised to 0 before the cast, which would otherwise turn it into a huge
  // index.
  size_t i = size_t(std::max(s.at, 0));
  // The hint needs a blank at the stop and a comma after the run of blanks. In "M 3 ,5" with the
  // stop at index 3, the scan goes on to the comma at index 4 and the hint is given; in "M 3 x" it
  // meets the x and gives none.
  if (i >= line.size() || (line[i] != ' ' && line[i] != '\t')) return "";
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() && line[i] == ',' ? " (a blank before a comma ends the list)" : "";
}

const char* divider_name(bool vertical) { return vertical ? "vertical divider" : "horizontal divider"; }

// In the order in which the "O" line gives its numbers, since OpenNumbersUnset uses a number's
// place on the line, counted from 0, as the index here.
const char* const open_number_names[] = {
    "kind", "row", "column", "width", "height", "text background", "text foreground",
    "border background", "border foreground", "horizontal divider", "vertical divider"};

constexpr int screen_rows = text_page::rows, screen_columns = text_page::columns;

// Only the presence of a member called error counts, not its value: a kind that declares it as
// false would still be an error.
template <class Kind>
constexpr bool is_error_kind = requires { Kind::error; };
}  // namespace

// The scene is copied so that the notice's own place and text can replace those in it; the words()
// functions therefore read s.at and s.text as belonging to this notice. The visit calls words() on
// whichever kind is held, so a new kind without that function does not compile.
std::string notice_words(const Notice& n, const NoticeScene& scene) {
  NoticeScene s = scene;
  s.at = n.at;
  s.text = n.text;
  return std::visit([&](const auto& kind) { return kind.words(s); }, n.kind);
}

// The type of the kind decides, never its field values. decay_t is needed because kind is a const
// reference, and a reference type has no members to look up: without it no kind would count as an
// error.
bool notice_is_error(const Notice& n) {
  return std::visit([](const auto& kind) { return is_error_kind<std::decay_t<decltype(kind)>>; },
                    n.kind);
}

// There are no words for this kind. BadForm and NoDosMemory also return an empty string in some
// cases, so a caller of notice_words has to allow for one.
std::string ScriptMissing::words(const NoticeScene&) const { return ""; }

// What a check did not read of a file that goes on past what the show reads: BYTES of it
// (-1: not known).
std::string not_looked_at(int64_t bytes) {
  // Begins with a semicolon because it is added to a clause that is already complete.
  return "; like the show, the check reads no further" +
         (bytes >= 0 ? ": " + plural(bytes, "byte is", "bytes are") + " not read, and no line in them is checked"
                     : std::string(", and no line after it is checked"));
}

// lines_left includes the line the notice stands at, hence the 1 taken off: 4 gives "this line and
// the 3 lines after it never run", and 1 gives "this line never runs". When the lines were not
// counted, not_looked_at() supplies the ending instead.
std::string LinesNotRead::words(const NoticeScene&) const {
  std::string never = std::string(mid_line ? "the rest of this line" : "this line");
  if (!lines_counted)
    never += " and all that follows never run" + not_looked_at(bytes_left);
  else
    never += (lines_left > 1 ? " and the " + plural(lines_left - 1, "line", "lines") + " after it never run"
                             : " never runs") +
             (bytes_left >= 0 ? " (" + plural(bytes_left, "byte", "bytes") + " not read)" : std::string());
  // When as many lines were read as the table holds, no line took more than one entry and the
  // simple sentence is true. Otherwise long lines used up entries: with 10 entries filled by 8
  // lines, the message speaks of 10 pieces and says that the first 8 lines run.
  if (lines_read >= lines_held && !mid_line)
    return "only the first " + std::to_string(lines_held) + " lines are read: " + never;
  // Lines longer than 79 characters took an entry for each piece.
  const std::string ran = lines_read == 1 ? std::string("the first line runs")
                                          : "the first " + plural(lines_read, "line", "lines") + " run";
  return "only " + std::to_string(lines_held) + " pieces of lines are read, and a line longer than 79 "
         "characters takes one for each 79: " + ran + "; " + never;
}

std::string EndOfFileByte::words(const NoticeScene&) const {
  const std::string ends = "a byte 26 (Ctrl-Z) ends the script here: the rest of the file is never read";
  if (!lines_counted) return ends + not_looked_at(bytes_after);
  std::string count;
  // Each count is optional. No lines after the byte are passed over in silence, while a byte count
  // is left out only when negative, so 2 lines and 30 bytes give " (2 more lines, 30 bytes)" and
  // neither gives no brackets at all.
  if (lines_after > 0) count = plural(lines_after, "more line", "more lines");
  if (bytes_after >= 0) count += (count.empty() ? "" : ", ") + plural(bytes_after, "byte", "bytes");
  return ends + (count.empty() ? std::string() : " (" + count + ")");
}

std::string ByteZero::words(const NoticeScene&) const {
  return "a byte 0 ends the text of this line here: the rest of the line is not read";
}

// What follows the cut is an entry of its own, so its first character lands in the command column.
// A tail that happens to begin with a command letter is carried out, which is why the message
// names that command.
std::string LineCut::words(const NoticeScene& s) const {
  return std::string("the line is longer than 79 characters: from here on it runs as a line of its own, ") +
         (is_command ? "as a " + std::string("\"") + s.command + "\" command" : "which does nothing") +
         "; split the line";
}

// rest_of_line tells whether the line has more text after its byte 0. If it has, lines_after may
// be 0 and the sentence ends in the singular; if not, lines_after should be above 0, as the
// sentence then speaks of those lines alone.
std::string ScriptEndsEarly::words(const NoticeScene&) const {
  const std::string ends = "the line begins with a byte 0: the show ends here, and ";
  const std::string after = "the " + plural(lines_after, "line", "lines") + " after it never run";
  if (!rest_of_line) return ends + after;
  return ends + "the rest of this line" + (lines_after > 0 ? " and " + after : std::string(" never runs"));
}

// Two different slips: a command letter pushed out of column 1 by blanks, where first_after_blanks
// is the character worth showing, and a first character that is no command, where ch is.
std::string UnknownCommand::words(const NoticeScene& s) const {
  if (that_one_is_a_command)
    return "the line begins with a blank, so " + character(s, first_after_blanks) +
           " is not read as a command (the command letter stands in column 1): the line does nothing";
  return character(s, ch) + " is not a command: the line does nothing";
}

// list_hint() looks at s.at, so the notice must carry the place where reading stopped. With 2
// needed and 1 read, an "M" line gives: "M" needs 2 numbers (row,col) and finds 1.
std::string NumbersMissing::words(const NoticeScene& s) const {
  const std::string needs = needed == 1 ? "a number (" + std::string(what) + ")"
                                        : std::to_string(needed) + " numbers (" + std::string(what) + ")";
  return command_name(s) + " needs " + needs + " and finds " +
         (read == 0 ? std::string("none") : std::to_string(read)) + list_hint(s) + does_nothing(s);
}

// cmd_line asks for one comma in the centred form and two in the form with a column, so the count
// alone picks the pattern to show.
std::string CommaMissing::words(const NoticeScene&) const {
  return "\"L\" needs a comma before its text (" +
         std::string(commas_needed == 1 ? "row,text" : "row,col,text") + "): the line writes nothing";
}

std::string OpenNumbersStop::words(const NoticeScene& s) const {
  // The numbers may stop at the very end of the line, where there is no character to show; the
  // check against the size passes 0 then, which character() words as "nothing".
  const size_t at = size_t(std::max(s.at, 0));
  return "the numbers stop here, at " + character(s, at < s.line.size() ? uint8_t(s.line[at]) : 0) +
         list_hint(s) + ": the rest of the line is not read, and the last " +
         plural(11 - read, "number", "numbers") + " of this window come from the previous \"O\" line";
}

std::string OpenNumbersUnset::words(const NoticeScene&) const {
  std::string names;
  // The loop ends at index 8, so the two dividers are not named although they are among the 11
  // numbers. A first_unset of 7 gives "border background and border foreground are 0 (black)"; 8
  // leaves a single name and takes "is".
  for (int i = first_unset; i < 9; ++i) {
    if (!names.empty()) names += i == 8 ? " and " : ", ";
    names += open_number_names[i];
  }
  // From index 5 on the remaining names are all colours, for which 0 means black; an earlier start
  // mixes in places and sizes, where that remark would be wrong.
  const bool colours_only = first_unset >= 5;
  return "\"O\" gives " + std::to_string(read) + " of its 11 numbers and no \"O\" line before it "
         "gave the rest: " + names + (first_unset == 8 ? " is 0" : " are 0") +
         (colours_only ? " (black)" : "");
}

// A lower-case letter is answered with its upper-case form, so b is told "B". A 0 or a line feed
// means that the line ended before the letter, and any other character gets the range A to Z.
std::string NoSlot::words(const NoticeScene& s) const {
  const int c = ch;
  std::string what = c >= 'a' && c <= 'z'
                         ? character(s, c) + " names no window (window letters are upper case: \"" +
                               char(c - 'a' + 'A') + "\")"
                         : (c == 0 || c == '\n' ? std::string("the line names no window")
                                                : character(s, c) + " names no window (the letters A to Z do)");
  // An "O" line without a window still has an effect, because a later "O" line with fewer numbers
  // takes the rest from the previous one.
  if (s.command == 'O')
    return what + ": the \"O\" line opens nothing, but its numbers are kept for the next \"O\" line";
  return what + does_nothing(s);
}

std::string SlotEmpty::words(const NoticeScene& s) const {
  std::string because;
  // The three named reasons put this number in the middle of their sentence, so they need
  // emptied_on_line above 0. Only the default case, a window never opened, does without it.
  const std::string line = emptied_on_line > 0 ? std::to_string(emptied_on_line) : "";
  switch (why) {
    case slot_closed: because = "it was closed on line " + line; break;
    case slot_open_refused: because = "its open on line " + line + " was refused"; break;
    case slot_move_failed: because = "it was lost when its move on line " + line + " failed"; break;
    default: because = "it is never opened before this line"; break;
  }
  return window_name(s) + " is not open (" + because + ")" + does_nothing(s);
}

// cmd_line, cmd_title and cmd_attribute raise this same kind with nothing but the character found,
// so the command in the scene has to choose the words. Another command that raises it needs a case
// here, or its message is empty.
std::string BadForm::words(const NoticeScene& s) const {
  switch (s.command) {
    case 'L': {
      const bool lower = ch == 'c' || ch == 'l';
      return "\"L\" needs \"C\" (centred) or \"L\" (at a column) in column 3, and finds " + character(s, ch) +
             (lower ? " (only upper case counts)" : "") + ": the line writes nothing";
    }
    case 'T':
      return "\"T\" needs a position digit 1 to 6 in column 3, and finds " + character(s, ch) +
             ": the title is not written";
    case 'A':
      return "\"A\" needs \"B\" (border) or \"W\" (text) in column 3, and finds " + character(s, ch) +
             ": the line changes nothing";
    default: return "";
  }
}

std::string BadStyle::words(const NoticeScene& s) const {
  return "\"S\" needs a style digit 1 to 8 in column 2, and finds " + character(s, ch) +
         ": the border style stays as it was";
}

std::string BackdropNoComma::words(const NoticeScene& s) const {
  return "\"B\" needs its fill character in column 3 and a comma in column 4 (\"B #,1,14\"), and finds " +
         character(s, ch) + " there: the line does nothing";
}

std::string CloseLost::words(const NoticeScene& s) const {
  return window_name(s) + " cannot be closed: there is no DOS memory to bring it to the front; "
         "it stays on the screen, and no later line reaches it";
}

std::string ReopenLost::words(const NoticeScene& s) const {
  return "the window that " + window_name(s) + " holds cannot be closed before the new one opens "
         "(no DOS memory to bring it to the front): it stays on the screen, out of reach";
}

// cmd_move raises this when wn_move returns null and then marks the slot as emptied; later lines
// that name the window get SlotEmpty with slot_move_failed as the reason.
std::string MoveLost::words(const NoticeScene& s) const {
  return "there is no DOS memory to move " + window_name(s) + ": it stays where it was, but no later "
         "line reaches it";
}

std::string LastCharDropped::words(const NoticeScene& s) const {
  // Tested first, because a byte 0 explains the missing line feed whatever the length of the line,
  // and the remedy is then a different one.
  if (cut_by_byte_zero)
    return "a byte 0 ends the text of this line before its line feed, so the text loses its last "
           "character before the byte 0, " + character(s, ch) + "; remove the byte 0";
  // line_goes_on is set only together with line_full, so it must be tested before it. A full line
  // of 79 characters followed by an entry that holds just the line feed falls through to the next
  // message.
  if (line_goes_on)
    return "the line is cut after 79 characters, and the text loses the last of them, " + character(s, ch);
  return std::string(line_full ? "the line is 79 characters long, so its line feed is read as a line of its own"
                               : "the script's last line has no line feed") +
         ": the text loses its last character, " + character(s, ch) +
         (line_full ? "; shorten the line" : "; end the line with a line feed");
}

// The causes are tested from the most basic on, and each return rules one out for the tests below
// it. The last sentence is reached only when the file is there, is no DOS program, has a host path
// and came with no reason of its own.
std::string InstallerMissing::words(const NoticeScene& s) const {
  if (!s.installer_on_drive)
    return "there is no install.exe beside the script: the \"*\" line starts nothing";
  if (!s.installer_dos_kind.empty())
    return "install.exe is a DOS program (" + s.installer_dos_kind +
           "), which this machine cannot run: the \"*\" line starts nothing";
  if (!s.installer_has_host_path)
    return "install.exe is on a disk image or in an archive, whose programs are never run: the \"*\" "
           "line starts nothing";
  if (!s.installer_cannot_run.empty())
    return "install.exe cannot be started (" + s.installer_cannot_run + "): the \"*\" line starts nothing";
  return "install.exe cannot be started (it is not an executable file): the \"*\" line starts nothing";
}

// A number wraps modulo 65536, and for a pause the result decides what the viewer sees: 65541 is
// read as 5 and waits like "P 5", while 40000 is read as -25536 and, being below 2, does not wait.
std::string NumberWraps::words(const NoticeScene& s) const {
  const std::string written = std::string(s.text);
  if (s.command == 'P')
    return "the count " + written + " is more than the PC's 16-bit numbers hold (32767 at most): it is "
           "read as " + std::to_string(read) +
           (read < 2 ? ", so the pause does not wait" : ", a pause of \"P " + std::to_string(read) + "\"");
  return written + " does not fit in the PC's 16-bit numbers (-32768 to 32767): it is read as " +
         std::to_string(read);
}

std::string TrailingText::words(const NoticeScene& s) const {
  const std::string reads = command_name(s) + " reads " + plural(numbers, "number", "numbers");
  return more_numbers ? reads + ": the rest of the line, " + quoted(s, s.text) + ", is not read"
                      : reads + " and stops there: " + quoted(s, s.text) + " after " +
                            (numbers == 1 ? "it" : "them") + " is not read";
}

std::string ColourOutOfRange::words(const NoticeScene&) const {
  static const char* const names[16] = {
      "black", "blue", "green", "cyan", "red", "magenta", "brown", "light grey", "dark grey",
      "light blue", "light green", "light cyan", "light red", "light magenta", "yellow", "white"};
  // The low four bits are the foreground and the high four the background, so 1Eh reads "yellow
  // (14) on blue (1)". The top bit counts as part of the background colour here, not as blinking.
  const int fg = attribute & 15, bg = (attribute >> 4) & 15;
  return std::string("the ") + (background ? "background " : "foreground ") + std::to_string(value) +
         " is not one of the sixteen colours (0 to 15): as the PC reads it, the cells come out " +
         names[fg] + " (" + std::to_string(fg) + ") on " + names[bg] + " (" + std::to_string(bg) + ")";
}

// cmd_title raises this and still calls wn_title, so the line is not without effect, and the
// message says what is left of it.
std::string TitleEmpty::words(const NoticeScene& s) const {
  return "the title is empty: nothing is written (" + window_name(s) +
         " is only brought to the front); its text follows the position digit and a blank";
}

std::string PauseNoCount::words(const NoticeScene&) const {
  return "\"P\" has no count, so the pause does not wait (\"P 5\" waits about five seconds)";
}

// Both cases end alike but need different advice: with no "P" line at all an example is shown, and
// otherwise the counts are to blame.
std::string NeverPauses::words(const NoticeScene&) const {
  return pauses_begun == 0
             ? "the show never pauses: it flashes by and ends on a cleared screen (\"P 5\" waits "
               "about five seconds)"
             : "the show never pauses: its \"P\" lines all have counts below 2, which do not wait, "
               "so it flashes by and ends on a cleared screen";
}

std::string OpenDoesNotFit::words(const NoticeScene& s) const {
  // Both sides of the frame together: 2 for a framed window, 0 without one.
  const int B = border;
  std::string fix;
  // The first test that fails names the remedy, rows before columns. With a frame, row 20 and
  // height 6 need 28 of the 25 rows, so the height can be 25 - 2 - 20 = 3 at most. Row 23 has no
  // room for even one text row and is itself reported. The last branch tests nothing and relies on
  // the width being the only cause left.
  if (row + B >= screen_rows || row < 0)
    fix = "row " + std::to_string(row) + " leaves no room on the screen";
  else if (row + height + B > screen_rows)
    fix = "at row " + std::to_string(row) + " its height can be " + std::to_string(screen_rows - B - row) + " at most";
  else if (col + B >= screen_columns || col < 0)
    fix = "column " + std::to_string(col) + " leaves no room on the screen";
  else
    fix = "at column " + std::to_string(col) + " its width can be " + std::to_string(screen_columns - B - col) + " at most";
  return window_name(s) + " (" + size_at(width, height, row, col) +
         ") does not fit on the screen; the \"O\" line opens nothing (" + fix + ")";
}

std::string OpenTooSmall::words(const NoticeScene& s) const {
  return window_name(s) + " (" + std::to_string(width) + "×" + std::to_string(height) +
         ") has no text area: width and height must be 1 or more; the \"O\" line opens nothing";
}

// Two causes share this fatal ending. The page is tested first, so the place is blamed only when
// the page is in range.
std::string OpenBadPlace::words(const NoticeScene& s) const {
  if (page < 0 || page > 4)
    return "kind " + std::to_string(kind) + " is no kind of window (1000 borderless, 800 exploding, "
           "500 shadowed, or a video page 0 to 4): the show ends here with status 1, as for a bad "
           "window handle";
  return window_name(s) + " starts off the screen (row " + std::to_string(row) + ", column " +
         std::to_string(col) + "): the show ends here with status 1, as for a bad window handle";
}

std::string OpenOtherPage::words(const NoticeScene& s) const {
  // A kind of 1 to 4 is the video page it opens on.
  return "kind " + std::to_string(page) + " opens " + window_name(s) + " on video page " +
         std::to_string(page) + ", which is not shown (kind 0 is a plain window on the screen)";
}

std::string OpenNoMemory::words(const NoticeScene& s) const {
  return "there is no memory for " + window_name(s) + ": the \"O\" line opens nothing";
}

std::string ShadowDoesNotFit::words(const NoticeScene& s) const {
  return window_name(s) + " (" + size_at(width, height, row, col) +
         ") fits, but its shadow does not (it takes one more row below and two more columns to the "
         "right): the window is taken down again and the \"O\" line opens nothing";
}

// Without a frame no position would do, so the permitted range is quoted only for a window that
// has one.
std::string DividerDropped::words(const NoticeScene& s) const {
  const std::string what = std::string("the ") + divider_name(vertical) + " " + std::to_string(position);
  if (border == 0) return window_name(s) + " has no frame, so " + what + " is dropped";
  return what + " lies outside " + window_name(s) + " (1 to " + std::to_string(limit) +
         ", or 0 for none) and is dropped";
}

std::string NoDosMemory::words(const NoticeScene& s) const {
  const char c = s.command;
  if (c == 'C' || c == 'M' || c == 'O') return "";  // the line's own notice says what is lost
  return "there is not enough DOS memory to bring " + window_name(s) +
         " to the front (a restack takes a 4000-byte snapshot; see --dos-memory)" + does_nothing(s);
}

std::string MoveDoesNotFit::words(const NoticeScene& s) const {
  // A shadow reaches one row below and two columns to the right of the window, so it narrows the
  // range of places. A framed, shadowed window of 20×5 can stand at row 25 - 5 - 2 - 1 = 17 and
  // column 80 - 20 - 2 - 2 = 56 at most.
  const int extra_rows = shadow ? 1 : 0, extra_cols = shadow ? 2 : 0;
  const int last_row = screen_rows - height - border - extra_rows;
  const int last_col = screen_columns - width - border - extra_cols;
  return window_name(s) + " (" + std::to_string(width) + "×" + std::to_string(height) +
         (shadow ? ", with its shadow" : "") + ") does not fit at row " + std::to_string(row) +
         ", column " + std::to_string(col) + ": the \"M\" line moves nothing (rows 0 to " +
         std::to_string(last_row) + " and columns 0 to " + std::to_string(last_col) + " fit)";
}

std::string TextRowRefused::words(const NoticeScene& s) const {
  // A framed window accepts only its own text rows. Without a frame the complaint is about rows
  // above the window or below the screen, so the last sentence speaks of the screen and not of the
  // window's height.
  if (border == 2 && (row < 0 || row >= height))
    return "row " + std::to_string(row) + " is not a text row of " + window_name(s) + " (0 to " +
           std::to_string(height - 1) + "): the text is not written";
  if (row < 0)
    return "row " + std::to_string(row) + " lies above " + window_name(s) + ": the text is not written";
  return "row " + std::to_string(row) + " of " + window_name(s) + " lies below the screen: the text is not written";
}

std::string TextRowOutside::words(const NoticeScene& s) const {
  // Rows count from 0 at the first text row, so in a framed window -1 is the top line of the
  // frame.
  if (row < 0 && border == 2 && row == -1)
    return "row -1 is the top of " + window_name(s) + "'s frame: the text is written over the frame";
  return "row " + std::to_string(row) + " lies " + (row < 0 ? "above" : "below") + " the text area of " +
         window_name(s) + " (rows 0 to " + std::to_string(height - 1) +
         "): the text is written outside the window, and closing it does not take the text away";
}

std::string TextStartsLeft::words(const NoticeScene& s) const {
  // The same column that cmd_line reads for its form. A centred line gives no column of its own,
  // so the message blames the width of the text instead; the size test keeps the index inside the
  // line.
  const bool centred = s.command == 'L' && s.line.size() > 2 && s.line[2] == 'C';
  const std::string where = border == 2 && col == -1
                                ? "over its frame"
                                : "outside the window, where closing it does not take the text away";
  return std::string(centred ? "centred text wider than " + window_name(s) + " (" +
                                   std::to_string(width) + " columns) starts"
                             : "text starts") +
         " at column " + std::to_string(col) + ", left of the text area: it is written " + where;
}

// Two outcomes: a start at or past the width leaves nothing to write, and a start before it writes
// up to the last column. In the second case s.text holds the part that was lost, not the whole
// text.
std::string TextCut::words(const NoticeScene& s) const {
  if (col >= width)
    return "column " + std::to_string(col) + " is past the last column (" + std::to_string(width - 1) +
           ") of " + window_name(s) + ": nothing is written";
  return "text is cut after column " + std::to_string(width - 1) + " of " + window_name(s) + ": " +
         quoted(s, s.text) + " is not written";
}

// These are screen coordinates, unlike the window rows and columns in the other text notices.
std::string TextOffScreen::words(const NoticeScene&) const {
  return "the text starts off the screen (row " + std::to_string(screen_row) + ", column " +
         std::to_string(screen_col) + "): the show ends here with status 1, as for a bad window handle";
}

std::string TitleTooLong::words(const NoticeScene& s) const {
  return "the title (" + plural(length, "character", "characters") + ") is longer than the frame of " +
         window_name(s) + " is wide (" + std::to_string(span) + "): it is not written; shorten it to " +
         std::to_string(span);
}

std::string TitleNoFrame::words(const NoticeScene& s) const {
  return window_name(s) + " has no frame: the title is not written";
}

std::string TitleOutside::words(const NoticeScene& s) const {
  return std::string("the title runs one column past the ") + (right ? "right" : "left") +
         " corner of " + window_name(s) + "'s frame: that cell stays on the screen after the window "
         "closes; shorten it by one";
}

std::string TitleOffScreen::words(const NoticeScene&) const {
  return "the title runs off the screen: the show ends here with status 1, as for a bad window handle";
}

// Here 0 is a valid request that removes the divider, so it is offered beside the range.
std::string DividerOutOfRange::words(const NoticeScene& s) const {
  return std::string("the ") + divider_name(vertical) + " " + std::to_string(position) + " lies outside " +
         window_name(s) + " (1 to " + std::to_string(limit) + ", or 0 to remove it)" +
         ": the " + command_name(s) + " line changes nothing";
}

std::string DividerNoFrame::words(const NoticeScene& s) const {
  return window_name(s) + " has no frame: the " + command_name(s) + " line draws no divider";
}

// An empty operation gets a general phrase, so the sentence stays whole without a name.
std::string BadHandle::words(const NoticeScene&) const {
  return "bad window handle in " + (operation.empty() ? std::string("a window operation") : std::string(operation)) +
         ": the show ends here with status 1";
}
