// The command table, and what the handlers share.
#include "player/commands.h"

#include "platform/video_bios.h"
#include "player/numbers.h"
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

int read_numbers_at(std::string_view line, size_t from, int16_t* out, int max) {
  return from < line.size() ? read_numbers(line.substr(from), out, max) : 0;
}

Window** slot_named(std::string_view line) {
  const int slot = slot_of(column(line, 1));
  return slot >= 0 ? &window_slots[slot] : nullptr;
}
