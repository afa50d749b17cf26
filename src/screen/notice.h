// Notices: what the player and the window manager did not do, and why.
//
// A layer that refuses, drops or cuts something a script asked for says so here, in a Notice,
// at the very point where it decides. Each kind of notice is a record of its own with the
// numbers that explain it by name, and the words that tell it to a person are declared with it
// (words(), in notice.cpp): a kind reported with other fields than its wording reads does not
// compile. Nobody listens during a show: the sink is null, and the cost of a notice is one test
// of it. `winshow --check` installs a sink that turns the notices into diagnostics with the
// script line they came from: the player's run loop keeps notice_context up to date with the
// line table entry being run, its command and its window letter. A sink only records; it never
// touches the emulated PC, so what the show does is the same with or without it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// What the words of a notice may draw on besides its own fields: the line being run and how
// script text is shown (given by whoever listens).
struct NoticeScene {
  char command = 0;             // the command letter of the line being run, or 0
  char window = 0;              // its window letter, or 0
  std::string_view line;        // the line being run (empty outside the run)
  // What the drive holds as install.exe (for InstallerMissing): whether it is there at all, the
  // kind of DOS program it is (empty: none), and whether it has a path on this machine.
  bool installer_on_drive = false;
  std::string installer_dos_kind;
  bool installer_has_host_path = false;
  // Why this machine cannot start it, when it is no DOS program and has a path (empty: unknown).
  std::string installer_cannot_run;
  int at = -1;                  // where on the line the notice points (Notice::at)
  std::string_view text;        // the text it concerns (Notice::text)
  // Script text as a person reads it, in quotes, cut after MOST characters with an ellipsis.
  std::string (*quote)(std::string_view text, size_t most) = nullptr;
};

// Why a slot holds no window (SlotEmpty).
enum : int { slot_never_opened, slot_closed, slot_open_refused, slot_move_failed };

// Reading the script (each with its editor place in Notice::line and column).
struct ScriptMissing {  // no install.win: nothing plays (no finding of its own)
  std::string words(const NoticeScene&) const;
  bool operator==(const ScriptMissing&) const = default;
};
struct LinesNotRead {  // past the last line the table holds
  int64_t lines_left;      // editor lines not read, this one among them
  int lines_held;          // how many lines the table holds
  int64_t lines_read = 0;  // the editor lines read whole before it (fewer when long lines were cut)
  bool mid_line = false;  // the reading stops inside this line (its start was read)
  bool lines_counted = true;  // false: the file goes on past what the show reads, uncounted
  int64_t bytes_left = -1;    // the bytes of the file from here on (to a byte 26), -1 not known
  std::string words(const NoticeScene&) const;
  bool operator==(const LinesNotRead&) const = default;
};
struct EndOfFileByte {  // a byte 26 ends the file
  int64_t lines_after;
  bool lines_counted = true;  // false: the file goes on past what the show reads, uncounted
  int64_t bytes_after = -1;   // the bytes of the file after it, -1 not known
  std::string words(const NoticeScene&) const;
  bool operator==(const EndOfFileByte&) const = default;
};
struct ByteZero {  // a byte 0 ends the text of its line
  std::string words(const NoticeScene&) const;
  bool operator==(const ByteZero&) const = default;
};

// The run (Notice::at: column within the line being run, -1 for the whole line).
struct LineCut {  // the rest of a line cut at 79 characters runs as a line of its own
  bool is_command;
  std::string words(const NoticeScene&) const;
  bool operator==(const LineCut&) const = default;
};
struct ScriptEndsEarly {  // the run stops at a line that begins with a byte 0
  int lines_after;    // the script's lines after it (as an editor numbers them) that were read
  bool rest_of_line;  // the line goes on past the 79 characters of that piece
  std::string words(const NoticeScene&) const;
  bool operator==(const ScriptEndsEarly&) const = default;
};
struct UnknownCommand {
  int ch;                       // the character in column 1
  int first_after_blanks;       // the first character after leading blanks, or 0
  bool that_one_is_a_command;   // ... and it is a command letter
  std::string words(const NoticeScene&) const;
  bool operator==(const UnknownCommand&) const = default;
};
struct NumbersMissing {
  int needed, read;
  std::string_view what;  // what the numbers are
  std::string words(const NoticeScene&) const;
  bool operator==(const NumbersMissing&) const = default;
};
struct CommaMissing {  // "L": no comma before the text
  int commas_needed;
  std::string words(const NoticeScene&) const;
  bool operator==(const CommaMissing&) const = default;
};
struct OpenNumbersStop {  // "O": the numbers stop early
  int read;
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenNumbersStop&) const = default;
};
struct OpenNumbersUnset {  // "O": numbers no "O" line has given are 0
  int read, first_unset;
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenNumbersUnset&) const = default;
};
struct NoSlot {  // column 2 names no window
  int ch;
  std::string words(const NoticeScene&) const;
  bool operator==(const NoSlot&) const = default;
};
struct SlotEmpty {
  int why;                // slot_never_opened, ...
  int64_t emptied_on_line;  // the editor line of the line that emptied it, or 0
  std::string words(const NoticeScene&) const;
  bool operator==(const SlotEmpty&) const = default;
};
struct BadForm {  // column 3 is no form of the command
  int ch;
  std::string words(const NoticeScene&) const;
  bool operator==(const BadForm&) const = default;
};
struct BadStyle {  // "S" without a style digit 1..8
  int ch;          // the character, or 0
  std::string words(const NoticeScene&) const;
  bool operator==(const BadStyle&) const = default;
};
struct BackdropNoComma {  // "B" without a comma in column 4
  int ch;                 // the character there, or 0
  std::string words(const NoticeScene&) const;
  bool operator==(const BackdropNoComma&) const = default;
};
struct CloseLost {  // "C": the window could not be closed; it stays, out of reach
  std::string words(const NoticeScene&) const;
  bool operator==(const CloseLost&) const = default;
};
struct ReopenLost {  // "O": the window the slot held could not be closed; it stays
  std::string words(const NoticeScene&) const;
  bool operator==(const ReopenLost&) const = default;
};
struct MoveLost {  // "M": the move failed for want of memory; the slot is emptied
  std::string words(const NoticeScene&) const;
  bool operator==(const MoveLost&) const = default;
};
struct LastCharDropped {  // "L"/"T" text loses its last character
  int ch;
  bool line_full;     // the line is 79 characters long
  bool line_goes_on;  // ... and the next entry of the table continues it with text
  bool cut_by_byte_zero = false;  // a byte 0 ended the text before its line feed
  std::string words(const NoticeScene&) const;
  bool operator==(const LastCharDropped&) const = default;
};
struct InstallerMissing {  // "*": install.exe cannot be started
  std::string words(const NoticeScene&) const;
  bool operator==(const InstallerMissing&) const = default;
};
struct PauseNoCount {  // "P" without a count does not wait
  std::string words(const NoticeScene&) const;
  bool operator==(const PauseNoCount&) const = default;
};
struct NumberWraps {  // a number written past what 16 bits hold; Notice::text: as written
  int read;            // the value the PC reads
  std::string words(const NoticeScene&) const;
  bool operator==(const NumberWraps&) const = default;
};
struct TrailingText {  // more after the numbers a command reads; Notice::text: what follows
  int numbers;         // how many numbers the command reads
  bool more_numbers;   // what follows is numbers (else words)
  std::string words(const NoticeScene&) const;
  bool operator==(const TrailingText&) const = default;
};
struct ColourOutOfRange {  // a colour that is not one of the sixteen
  int value;
  bool background;
  int attribute;  // the attribute byte the cells get
  std::string words(const NoticeScene&) const;
  bool operator==(const ColourOutOfRange&) const = default;
};
struct TitleEmpty {  // "T" with no text: nothing is written
  std::string words(const NoticeScene&) const;
  bool operator==(const TitleEmpty&) const = default;
};
struct NeverPauses {  // the show ends without a pause that waits
  int pauses_begun;
  std::string words(const NoticeScene&) const;
  bool operator==(const NeverPauses&) const = default;
};

// The window manager.
struct OpenDoesNotFit {
  int row, col, width, height, border;
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenDoesNotFit&) const = default;
};
struct OpenTooSmall {
  int width, height;
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenTooSmall&) const = default;
};
struct OpenBadPlace {  // the show ends
  int kind, page, row, col;
  static constexpr bool error = true;
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenBadPlace&) const = default;
};
struct OpenOtherPage {
  int page;
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenOtherPage&) const = default;
};
struct OpenNoMemory {
  std::string words(const NoticeScene&) const;
  bool operator==(const OpenNoMemory&) const = default;
};
struct ShadowDoesNotFit {
  int row, col, width, height, border;
  std::string words(const NoticeScene&) const;
  bool operator==(const ShadowDoesNotFit&) const = default;
};
struct DividerDropped {  // at open
  bool vertical;
  int position, limit, border;
  std::string words(const NoticeScene&) const;
  bool operator==(const DividerDropped&) const = default;
};
struct NoDosMemory {  // a snapshot or swap block could not be had
  std::string words(const NoticeScene&) const;
  bool operator==(const NoDosMemory&) const = default;
};
struct MoveDoesNotFit {
  int row, col, width, height, border;
  bool shadow;
  std::string words(const NoticeScene&) const;
  bool operator==(const MoveDoesNotFit&) const = default;
};
struct TextRowRefused {
  int row, height, border, screen_row;
  std::string words(const NoticeScene&) const;
  bool operator==(const TextRowRefused&) const = default;
};
struct TextRowOutside {  // written outside the text area
  int row, height, border;
  std::string words(const NoticeScene&) const;
  bool operator==(const TextRowOutside&) const = default;
};
struct TextStartsLeft {
  int col, width, border;
  std::string words(const NoticeScene&) const;
  bool operator==(const TextStartsLeft&) const = default;
};
struct TextCut {  // Notice::text: what is cut off
  int width, col;
  std::string words(const NoticeScene&) const;
  bool operator==(const TextCut&) const = default;
};
struct TextOffScreen {  // the show ends
  int screen_row, screen_col;
  static constexpr bool error = true;
  std::string words(const NoticeScene&) const;
  bool operator==(const TextOffScreen&) const = default;
};
struct TitleTooLong {
  int length, span;
  std::string words(const NoticeScene&) const;
  bool operator==(const TitleTooLong&) const = default;
};
struct TitleNoFrame {
  std::string words(const NoticeScene&) const;
  bool operator==(const TitleNoFrame&) const = default;
};
struct TitleOutside {
  bool right;  // past the right corner (else the left)
  std::string words(const NoticeScene&) const;
  bool operator==(const TitleOutside&) const = default;
};
struct TitleOffScreen {  // the show ends
  static constexpr bool error = true;
  std::string words(const NoticeScene&) const;
  bool operator==(const TitleOffScreen&) const = default;
};
struct DividerOutOfRange {
  bool vertical;
  int position, limit;
  std::string words(const NoticeScene&) const;
  bool operator==(const DividerOutOfRange&) const = default;
};
struct DividerNoFrame {
  bool vertical;
  std::string words(const NoticeScene&) const;
  bool operator==(const DividerNoFrame&) const = default;
};
struct BadHandle {  // the show ends
  std::string_view operation;  // the operation that found it, or empty
  static constexpr bool error = true;
  std::string words(const NoticeScene&) const;
  bool operator==(const BadHandle&) const = default;
};

using NoticeKind =
    std::variant<ScriptMissing, LinesNotRead, EndOfFileByte, ByteZero, LineCut, ScriptEndsEarly,
                 UnknownCommand, NumbersMissing, CommaMissing, OpenNumbersStop, OpenNumbersUnset,
                 NoSlot, SlotEmpty, BadForm, BadStyle, BackdropNoComma, CloseLost, ReopenLost,
                 MoveLost, LastCharDropped, InstallerMissing, PauseNoCount, NumberWraps,
                 TrailingText, ColourOutOfRange, TitleEmpty, NeverPauses,
                 OpenDoesNotFit, OpenTooSmall, OpenBadPlace, OpenOtherPage, OpenNoMemory,
                 ShadowDoesNotFit, DividerDropped, NoDosMemory, MoveDoesNotFit, TextRowRefused,
                 TextRowOutside, TextStartsLeft, TextCut, TextOffScreen, TitleTooLong,
                 TitleNoFrame, TitleOutside, TitleOffScreen, DividerOutOfRange, DividerNoFrame,
                 BadHandle>;

struct Notice {
  NoticeKind kind;
  int at = -1;                 // column (from 0) within the line being run; -1 the whole line
  std::string_view text = {};  // text of the line concerned (it points into the line)
  int64_t line = 0, column = 0;  // an editor place of its own (reading), 0 when none
};

// The words of notice N in SCENE; empty for a notice that is no finding of its own.
std::string notice_words(const Notice& n, const NoticeScene& scene);

// Whether notice N is an error (the show ends there) rather than a warning.
bool notice_is_error(const Notice& n);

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
