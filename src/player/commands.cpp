// The command table, and what the handlers share.
#include "player/commands.h"

#include <algorithm>

#include "platform/video_bios.h"
#include "player/numbers.h"
#include "player/script.h"
#include "screen/notice.h"
#include "window/open_close.h"
#include "window/window.h"

// Indexed by slot_of, 'A' at 0 to 'Z' at 25; a null entry means that the letter has no open
// window.
Window* window_slots[26] = {};
int16_t open_parameters[11] = {};
std::string installer_path;

int slot_of(char letter) { return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1; }

// Clears the screen after the last close, so nothing the closes draw there remains. The slot
// history is left alone, as slot_emptied is not called.
void close_show() {
  for (Window*& w : window_slots) {
    if (w) wn_close(w);
    w = nullptr;
  }
  clear_screen();
}

// Matching is exact, so a lower-case letter gives null just as an unknown command does; callers
// must test for it.
CommandHandler command_handler(char command) {
  switch (command) {
    case '*': return cmd_run_installer;
    case 'A': return cmd_attribute;
    case 'B': return cmd_backdrop;
    case 'C': return cmd_close;
    case 'H': return cmd_hdivider;
    case 'L': return cmd_line;
    case 'M': return cmd_move;
    case 'O': return cmd_open;
    case 'P': return cmd_pause;
    case 'S': return cmd_style;
    case 'T': return cmd_title;
    case 'V': return cmd_vdivider;
    case 'W': return cmd_wipe;
    default: return nullptr;
  }
}

// read_numbers sees only the tail of LINE, so its stop is moved back into LINE's own columns: a
// stop of 4 in a tail taken from column 3 becomes 7. The early return also keeps substr from
// throwing when FROM lies beyond the end.
int read_numbers_at(std::string_view line, size_t from, int16_t* out, int max, size_t* stop) {
  if (from >= line.size()) {
    if (stop) *stop = line.size();
    return 0;
  }
  const int n = read_numbers(line.substr(from), out, max, stop);
  if (stop) *stop += from;
  return n;
}

Window** slot_named(std::string_view line) {
  const int slot = slot_of(column(line, 1));
  return slot >= 0 ? &window_slots[slot] : nullptr;
}

namespace {
// What last emptied each slot, and the line table entry of the line that did.
struct SlotHistory {
  int why = slot_never_opened;
  int entry = -1;
};
SlotHistory slot_history[26];
}  // namespace

// SLOT must point into window_slots, because its distance from the start is the history index.
// Call this while notice_context still holds the entry of the line that emptied the slot.
void slot_emptied(Window** slot, int why) {
  slot_history[slot - window_slots] = SlotHistory{why, notice_context.entry};
}

int open_numbers_given = 0;
int pauses_begun = 0;
int last_command_entry = -1;
int waiting_pauses = 0;

// Resets only the bookkeeping for notices; window_slots and open_parameters keep their contents.
void player_notices_reset() {
  for (SlotHistory& h : slot_history) h = SlotHistory{};
  open_numbers_given = 0;
  pauses_begun = 0;
  last_command_entry = -1;
  waiting_pauses = 0;
}

// A non-null result always leads to an open window, so callers need only one test. On null, the
// notice has already been raised.
Window** window_named(std::string_view line) {
  Window** slot = slot_named(line);
  if (slot && *slot) return slot;
  if (!slot) {
    notice({.kind = NoSlot{.ch = uint8_t(column(line, 1))}, .at = 1});
  } else if (noticing()) {
    // The history is turned into a line number only while noticing, since nothing else here needs
    // it.
    const SlotHistory& h = slot_history[slot - window_slots];
    const int64_t emptied_on = h.entry >= 0 ? script_place(h.entry, 0).line : 0;
    notice({.kind = SlotEmpty{.why = h.why, .emptied_on_line = emptied_on}, .at = 1});
  }
  return nullptr;
}

namespace {
// Where number I of those read from column FROM of LINE begins (at its sign, if any) and ends;
// false when there are not that many.
bool number_span(std::string_view line, size_t from, int index, size_t& begin, size_t& end) {
  // Rescans from the start for each index. In "5, -12" with FROM 0, index 1 begins at 3, the sign,
  // and ends at 6. Blanks may precede a number but not its comma, so "5 ,6" has no index 1.
  size_t i = from;
  for (int k = 0; k <= index; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    begin = i;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    end = i;
    if (k < index) {
      if (i >= line.size() || line[i] != ',') return false;
      ++i;
    }
  }
  return true;
}
}  // namespace

// VALUES holds the N numbers already read from column FROM. READS is how many the command takes
// from the line, or 0 to skip the check for trailing text.
void notice_numbers(std::string_view line, size_t from, const int16_t* values, int n, size_t stop,
                    int reads) {
  if (!noticing()) return;
  for (int k = 0; k < n; ++k) {
    size_t begin = 0, end = 0;
    if (!number_span(line, from, k, begin, end)) break;
    // The value as written, in as many digits as it takes to pass 16 bits.
    const std::string_view written = line.substr(begin, end - begin);
    const bool negative = written[0] == '-';
    long long magnitude = 0;
    // Growth stops once the magnitude passes 100000, so a digit string of any length cannot
    // overflow it, yet the result still exceeds both limits below.
    for (char c : written)
      if (c >= '0' && c <= '9' && magnitude <= 100000) magnitude = magnitude * 10 + (c - '0');
    // The negative range reaches one further: -32768 fits, while 32768 is reported.
    if (negative ? magnitude > 32768 : magnitude > 32767)
      notice({.kind = NumberWraps{.read = values[k]}, .at = int(begin), .text = written});
  }
  // When too few numbers were read, numbers_given reports that instead, so the rest of the line is
  // not reported as well.
  if (reads == 0 || n != reads) return;
  size_t first = stop, last = line.size();
  while (first < last && (line[first] == ' ' || line[first] == '\t')) ++first;
  while (last > first && (line[last - 1] == ' ' || line[last - 1] == '\t' || line[last - 1] == '\n')) --last;
  if (first >= last) return;
  const char c = line[first];
  const bool digit = c >= '0' && c <= '9';
  const bool signed_digit = (c == '+' || c == '-') && first + 1 < last && line[first + 1] >= '0' &&
                            line[first + 1] <= '9';
  // A comma just before STOP also counts as a sign of more numbers, even when what follows is not
  // a digit.
  const bool after_comma = stop > 0 && line[stop - 1] == ',';
  notice({.kind = TrailingText{.numbers = reads, .more_numbers = digit || signed_digit || after_comma},
          .at = int(first), .text = line.substr(first, last - first)});
}

// Colours lie in VALUES as background then foreground: with FIRST 4, pair 1 is values[6] and
// values[7]. VALUES must be filled for every pair, even past GIVEN, because the attribute is
// worked out from both halves.
void notice_colours(std::string_view line, size_t from, const int16_t* values, int given, int first,
                    int pairs) {
  if (!noticing()) return;
  for (int pair = 0; pair < pairs; ++pair) {
    const int bg = first + 2 * pair;
    const uint8_t attribute = uint8_t(attribute_of(values[bg], values[bg + 1]));
    // Only numbers the line really gave are checked, so a value filled in beforehand draws no
    // notice.
    for (int k = bg; k <= bg + 1 && k < given; ++k) {
      if (values[k] >= 0 && values[k] <= 15) continue;
      size_t begin = 0, end = 0;
      number_span(line, from, k, begin, end);
      notice({.kind = ColourOutOfRange{.value = values[k], .background = k == bg, .attribute = attribute},
              .at = int(begin)});
    }
  }
}

// True only when all COUNT numbers were read. On false, OUT may be partly overwritten: "1,2,3"
// with COUNT 4 reads three and reports them as such, so callers should not use OUT as a complete
// set.
bool numbers_given(std::string_view line, size_t from, int16_t* out, int count, const char* what,
                   bool whole_line) {
  size_t stop = 0;
  const int n = read_numbers_at(line, from, out, count, &stop);
  if (noticing()) notice_numbers(line, from, out, n, stop, whole_line ? count : 0);
  if (n == count) return true;
  notice({.kind = NumbersMissing{.needed = count, .read = n, .what = what},
          .at = int(std::min(stop, line.size()))});
  return false;
}
