// "O", "C", "W", "B", "S": putting windows on the screen, taking them off, and the scene.
#include <algorithm>

#include "player/commands.h"
#include "screen/transfer.h"
#include "window/clear.h"
#include "window/open_close.h"
#include "window/window.h"

void cmd_open(std::string_view line) {
  // The numbers the line supplies replace those of the previous "O" line, whatever column 1 holds.
  int16_t given[11];
  const int n = read_numbers_at(line, 3, given, 11);
  std::copy(given, given + n, open_parameters);
  Window** slot = slot_named(line);
  if (!slot) return;
  if (*slot) wn_close(*slot);
  const int16_t* p = open_parameters;
  *slot = wn_createc(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
}

void cmd_close(std::string_view line) {
  Window** slot = slot_named(line);
  if (!slot || !*slot) return;
  wn_close(*slot);
  *slot = nullptr;
}

void cmd_wipe(std::string_view line) {
  Window** slot = slot_named(line);
  if (slot && *slot) wn_clr(*slot);
}

void cmd_backdrop(std::string_view line) {
  // Fill character in column 2, a comma in column 3, then background and foreground; a line
  // that does not supply all of them does nothing.
  if (line.size() < 4 || line[3] != ',') return;
  int16_t colours[2];
  if (read_numbers_at(line, 4, colours, 2) != 2) return;
  fill_screen(uint8_t(line[2]), attribute_of(colours[0], colours[1]));
}

void cmd_style(std::string_view line) {
  if (line.size() > 1) wn_boxstyle(line[1] - '0');
}
