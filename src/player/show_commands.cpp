// "O", "C", "W", "B", "S": putting windows on the screen, taking them off, and the scene.
#include <algorithm>

#include "player/commands.h"
#include "screen/notice.h"
#include "screen/transfer.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"

namespace {
// The notices of the numbers of an "O" line that gave N of them and stopped reading at STOP: a
// list cut short by a character that does not fit, or numbers that no "O" line has given yet.
void notice_open_numbers(std::string_view line, int n, size_t stop) {
  if (n < 11) {
    bool rest = false;
    for (size_t i = stop; i < line.size(); ++i)
      if (line[i] != ' ' && line[i] != '\t' && line[i] != '\n') rest = true;
    // The colours and the place: the dividers may well stay 0.
    if (rest) notice({.kind = OpenNumbersStop{.read = n}, .at = int(stop)});
    else if (std::max(n, open_numbers_given) < 9)
      notice({.kind = OpenNumbersUnset{.read = n, .first_unset = std::max(n, open_numbers_given)},
              .at = int(stop)});
  }
  open_numbers_given = std::max(open_numbers_given, n);
}
}  // namespace

void cmd_open(std::string_view line) {
  // The numbers the line supplies replace those of the previous "O" line, whatever column 1 holds.
  int16_t given[11];
  size_t stop = 0;
  const int n = read_numbers_at(line, 3, given, 11, &stop);
  std::copy(given, given + n, open_parameters);
  if (noticing()) {
    notice_open_numbers(line, n, stop);
    notice_numbers(line, 3, given, n, stop, 11);
    notice_colours(line, 3, open_parameters, n, 5, 2);
  }
  Window** slot = slot_named(line);
  if (!slot) {
    notice({.kind = NoSlot{.ch = uint8_t(column(line, 1))}, .at = 1});
    return;
  }
  if (*slot && !wn_close(*slot)) notice({.kind = ReopenLost{}});
  const int16_t* p = open_parameters;
  *slot = wn_createc(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
  if (!*slot) slot_emptied(slot, slot_open_refused);
}

void cmd_close(std::string_view line) {
  Window** slot = window_named(line);
  if (!slot) return;
  if (!wn_close(*slot)) notice({.kind = CloseLost{}});
  *slot = nullptr;
  slot_emptied(slot, slot_closed);
}

void cmd_wipe(std::string_view line) {
  Window** slot = window_named(line);
  if (slot) wn_clr(*slot);
}

void cmd_backdrop(std::string_view line) {
  // Fill character in column 2, a comma in column 3, then background and foreground; a line
  // that does not supply all of them does nothing.
  if (line.size() < 4 || line[3] != ',') {
    notice({.kind = BackdropNoComma{.ch = uint8_t(column(line, 3))}, .at = 3});
    return;
  }
  int16_t colours[2];
  if (!numbers_given(line, 4, colours, 2, "background,foreground")) return;
  notice_colours(line, 4, colours, 2, 0, 1);
  fill_screen(uint8_t(line[2]), attribute_of(colours[0], colours[1]));
}

void cmd_style(std::string_view line) {
  const int style = line.size() > 1 ? line[1] - '0' : 0;
  if (style < 1 || style > 8) notice({.kind = BadStyle{.ch = uint8_t(column(line, 1))}, .at = 1});
  if (line.size() > 1) wn_boxstyle(line[1] - '0');
}
