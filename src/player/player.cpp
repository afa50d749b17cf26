// The player's frame: start, reading, the run loop and the shutdown.
#include "player/player.h"

#include "platform/dos_files.h"
#include "platform/video_bios.h"
#include "player/commands.h"
#include "player/script.h"
#include "window/open_close.h"

std::string script_path;
std::string installer_path;
Window* window_slots[26] = {};

int slot_of(char letter) { return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1; }

void run_line(std::string_view line) {
  char command = column(line, 0);
  if (command >= 'a' && command <= 'z') command = char(command - 'a' + 'A');
  if (CommandHandler handler = command_handler(command)) handler(line);
}

void close_show() {
  for (Window*& w : window_slots) {
    if (w) wn_close(w);
    w = nullptr;
  }
  clear_screen();
}

void player_main() {
  // The drive character is taken as it comes, without any check.
  const char drive = program_path()[0];
  script_path = std::string(1, drive) + ":install.win";
  installer_path = std::string(1, drive) + ":install.exe";

  // Only what the line table can hold is read, however large the file.
  script_begin();
  const DosRead script = dos_read_file_pieces(script_path, script_take);
  if (!script.found) return;  // silently: the screen is not touched
  script_end(script.read_error);

  for (int i = 0; i < line_table_size; ++i) {
    if (!line_table[i] || line_table[i][0] == 0) break;
    run_line(line_table[i]);
    release_line(i);
  }
  line_table_reset();
  close_show();
}

void player_reset() {
  for (Window*& w : window_slots) w = nullptr;
  for (int16_t& p : open_parameters) p = 0;
  line_table_reset();
}
