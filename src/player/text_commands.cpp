// "L", "T", "A", "H", "V", "M": writing into, titling, dividing and moving open windows.
//
// A line whose numbers are not all there does nothing: a command is carried out only with
// every argument it needs.
#include "player/commands.h"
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
}  // namespace

void cmd_line(std::string_view line) {
  line = shortened(line);
  int16_t n[2];
  std::string_view text;
  Window** slot = slot_named(line);
  if (column(line, 2) == 'C') {
    if (read_numbers_at(line, 4, n, 1) != 1 || !text_after_commas(line, 1, text)) return;
    if (slot && *slot) wn_putsc(*slot, text, n[0]);
  } else if (column(line, 2) == 'L') {
    if (read_numbers_at(line, 4, n, 2) != 2 || !text_after_commas(line, 2, text)) return;
    if (slot && *slot) wn_puts(*slot, n[0], n[1], text);
  }
}

void cmd_title(std::string_view line) {
  line = shortened(line);
  const std::string_view title = line.size() > 4 ? line.substr(4) : std::string_view();
  const int position = column(line, 2) - '0';
  Window** slot = slot_named(line);
  // Only the six positions of the frame have a place; any other writes nothing.
  if (slot && *slot && position >= 1 && position <= 6) wn_title(*slot, title, position);
}

void cmd_attribute(std::string_view line) {
  int16_t n[2];
  if (read_numbers_at(line, 4, n, 2) != 2) return;
  Window** slot = slot_named(line);
  if (!slot || !*slot) return;
  // Stored as computed; the next drawing in the window uses it.
  if (column(line, 2) == 'B') (*slot)->border_attr = attribute_of(n[0], n[1]);
  else if (column(line, 2) == 'W') (*slot)->attr = attribute_of(n[0], n[1]);
}

void cmd_hdivider(std::string_view line) {
  int16_t n;
  Window** slot = slot_named(line);
  if (read_numbers_at(line, 3, &n, 1) == 1 && slot && *slot) *slot = wn_hdiv(*slot, n);
}

void cmd_vdivider(std::string_view line) {
  int16_t n;
  Window** slot = slot_named(line);
  if (read_numbers_at(line, 3, &n, 1) == 1 && slot && *slot) *slot = wn_vdiv(*slot, n);
}

void cmd_move(std::string_view line) {
  int16_t n[2];
  Window** slot = slot_named(line);
  if (read_numbers_at(line, 3, n, 2) == 2 && slot && *slot) *slot = wn_move(*slot, n[0], n[1]);
}
