// The command table, and what the handlers share.
#include "player/commands.h"

#include <algorithm>

#include "platform/video_bios.h"
#include "player/numbers.h"
#include "player/script.h"
#include "screen/notice.h"
#include "window/open_close.h"

Window* window_slots[26] = {};
int16_t open_parameters[11] = {};
std::string installer_path;

int slot_of(char letter) { return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1; }

void close_show() {
  for (Window*& w : window_slots) {
    if (w) wn_close(w);
    w = nullptr;
  }
  clear_screen();
}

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

void slot_emptied(Window** slot, int why) {
  slot_history[slot - window_slots] = SlotHistory{why, notice_context.entry};
}

int open_numbers_given = 0;
int pauses_begun = 0;
int last_command_entry = -1;
int waiting_pauses = 0;

void player_notices_reset() {
  for (SlotHistory& h : slot_history) h = SlotHistory{};
  open_numbers_given = 0;
  pauses_begun = 0;
  last_command_entry = -1;
  waiting_pauses = 0;
}

Window** window_named(std::string_view line) {
  Window** slot = slot_named(line);
  if (slot && *slot) return slot;
  if (!slot) {
    notice({.kind = NoSlot{.ch = uint8_t(column(line, 1))}, .at = 1});
  } else if (noticing()) {
    const SlotHistory& h = slot_history[slot - window_slots];
    const int emptied_on = h.entry >= 0 ? script_place(h.entry, 0).line : 0;
    notice({.kind = SlotEmpty{.why = h.why, .emptied_on_line = emptied_on}, .at = 1});
  }
  return nullptr;
}

bool numbers_given(std::string_view line, size_t from, int16_t* out, int count, const char* what) {
  size_t stop = 0;
  const int n = read_numbers_at(line, from, out, count, &stop);
  if (n == count) return true;
  notice({.kind = NumbersMissing{.needed = count, .read = n, .what = what},
          .at = int(std::min(stop, line.size()))});
  return false;
}
