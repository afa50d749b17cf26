// The player's frame: start, reading, the run loop and the shutdown.
#include "player/player.h"

#include "platform/dos_files.h"
#include "player/commands.h"
#include "player/script.h"

std::string script_path;

void run_line(std::string_view line) {
  char command = column(line, 0);
  if (command >= 'a' && command <= 'z') command = char(command - 'a' + 'A');
  if (CommandHandler handler = command_handler(command)) handler(line);
}

void player_main() {
  // The drive character is taken as it comes, without any check.
  const char drive = program_path()[0];
  script_path = std::string(1, drive) + ":install.win";
  installer_path = std::string(1, drive) + ":install.exe";

  DosFile script = dos_read_file(script_path);
  if (!script.found) return;  // silently: the screen is not touched
  read_script(script.bytes, script.read_error);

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
