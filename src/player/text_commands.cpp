// "L", "T", "A", "H", "V", "M": writing into, titling, dividing and moving open windows.
//
// A line whose numbers are not all there does nothing: a command is carried out only with
// every argument it needs.
#include <cstring>

#include "player/commands.h"
#include "player/script.h"
#include "screen/notice.h"
#include "window/activate.h"
#include "window/border.h"
#include "window/window.h"
#include "window/write.h"

namespace {
// The line without its last character (normally its line feed), as text commands take it.
std::string_view shortened(std::string_view line) {
  return line.empty() ? line : line.substr(0, line.size() - 1);
}

// The text after the COMMAS-th comma found from column 4 on; false when there is none.
bool text_after_commas(std::string_view line, int commas, std::string_view& text) {
  size_t at = 4;
  for (int i = 0; i < commas; ++i) {
    if (at > line.size()) return false;
    size_t comma = line.find(',', at);
    if (comma == std::string_view::npos) return false;
    at = comma + 1;
  }
  text = line.substr(at);
  return true;
}

// The notice of a text line whose last character, which shortened() takes away, was not its line
// feed: the text loses that character.
void notice_dropped_character(std::string_view whole) {
  if (whole.empty() || whole.back() == '\n') return;
  // A line of 79 characters whose next entry carries on with text was cut there.
  const int e = notice_context.entry;
  const bool full = e >= 0 && e < line_table_size && line_table[e] &&
                    std::string_view(line_table[e]).size() == size_t(line_max_chars);
  const bool goes_on = full && e + 1 < line_table_size && line_table[e + 1] &&
                       entry_continues_a_line(e + 1) && std::strcmp(line_table[e + 1], "\n") != 0;
  notice({.kind = LastCharDropped{.ch = uint8_t(whole.back()), .line_full = full, .line_goes_on = goes_on,
                                  .cut_by_byte_zero = entry_cut_by_byte_zero(e)},
          .at = int(whole.size()) - 1, .text = whole.substr(whole.size() - 1)});
}
}  // namespace

void cmd_line(std::string_view line) {
  const std::string_view whole = line;
  line = shortened(line);
  int16_t n[2];
  std::string_view text;
  const char form = column(line, 2);
  if (form != 'C' && form != 'L') {
    notice({.kind = BadForm{.ch = uint8_t(form)}, .at = 2});
    return;
  }
  const int count = form == 'C' ? 1 : 2;
  if (!numbers_given(line, 4, n, count, form == 'C' ? "row" : "row,col", false)) return;
  if (!text_after_commas(line, count, text)) {
    notice({.kind = CommaMissing{.commas_needed = count}, .at = int(line.size())});
    return;
  }
  Window** slot = window_named(line);
  if (!slot) return;
  if (noticing()) notice_dropped_character(whole);
  if (form == 'C') wn_putsc(*slot, text, n[0]);
  else wn_puts(*slot, n[0], n[1], text);
}

void cmd_title(std::string_view line) {
  const std::string_view whole = line;
  line = shortened(line);
  const std::string_view title = line.size() > 4 ? line.substr(4) : std::string_view();
  const int position = column(line, 2) - '0';
  Window** slot = window_named(line);
  if (!slot) return;
  // Only the six positions of the frame have a place; any other writes nothing.
  if (position < 1 || position > 6) {
    notice({.kind = BadForm{.ch = uint8_t(column(line, 2))}, .at = 2});
    return;
  }
  if (title.empty()) notice({.kind = TitleEmpty{}, .at = 3});
  if (noticing()) notice_dropped_character(whole);
  wn_title(*slot, title, position);
}

void cmd_attribute(std::string_view line) {
  int16_t n[2];
  if (!numbers_given(line, 4, n, 2, "background,foreground")) return;
  Window** slot = window_named(line);
  if (!slot) return;
  notice_colours(line, 4, n, 2, 0, 1);
  // Stored as computed; the next drawing in the window uses it.
  if (column(line, 2) == 'B') (*slot)->border_attr = attribute_of(n[0], n[1]);
  else if (column(line, 2) == 'W') (*slot)->attr = attribute_of(n[0], n[1]);
  else notice({.kind = BadForm{.ch = uint8_t(column(line, 2))}, .at = 2});
}

void cmd_hdivider(std::string_view line) {
  int16_t n;
  if (!numbers_given(line, 3, &n, 1, "row")) return;
  Window** slot = window_named(line);
  if (slot) *slot = wn_hdiv(*slot, n);
}

void cmd_vdivider(std::string_view line) {
  int16_t n;
  if (!numbers_given(line, 3, &n, 1, "column")) return;
  Window** slot = window_named(line);
  if (slot) *slot = wn_vdiv(*slot, n);
}

void cmd_move(std::string_view line) {
  int16_t n[2];
  if (!numbers_given(line, 3, n, 2, "row,col")) return;
  Window** slot = window_named(line);
  if (!slot) return;
  *slot = wn_move(*slot, n[0], n[1]);
  if (!*slot) {
    notice({.kind = MoveLost{}});
    slot_emptied(slot, slot_move_failed);
  }
}
