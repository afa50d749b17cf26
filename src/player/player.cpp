// The player's frame: start, reading, the run loop and the shutdown.
#include "player/player.h"

#include "platform/dos_files.h"
#include "player/commands.h"
#include "player/script.h"
#include "screen/notice.h"
#include "window/open_close.h"

std::string script_path;

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The notices of a line as a whole: the rest of a cut line, and a line that is no command.
void notice_line(std::string_view line, bool is_command) {
  if (entry_continues_a_line(notice_context.entry) && line != "\n") {
    notice({.kind = LineCut{.is_command = is_command}, .at = 0, .text = line});
    return;
  }
  if (is_command) return;
  size_t first = 0;
  while (first < line.size() && blank(line[first])) ++first;
  if (first == line.size()) return;  // an empty or blank line is no finding
  const int after_blanks = first > 0 ? uint8_t(line[first]) : 0;
  const char upper = char(after_blanks >= 'a' && after_blanks <= 'z' ? after_blanks - 'a' + 'A' : after_blanks);
  notice({.kind = UnknownCommand{.ch = uint8_t(column(line, 0)),
                                 .first_after_blanks = after_blanks,
                                 .that_one_is_a_command = after_blanks != 0 && command_handler(upper)},
          .at = 0});
}
}  // namespace

void run_line(std::string_view line) {
  char command = column(line, 0);
  if (command >= 'a' && command <= 'z') command = char(command - 'a' + 'A');
  const CommandHandler handler = command_handler(command);
  if (noticing()) {
    notice_context.command = command;
    notice_context.window = column(line, 1);
    notice_line(line, handler != nullptr);
    if (handler) last_command_entry = notice_context.entry;
  }
  if (handler) handler(line);
}

void player_main() {
  // The drive character is taken as it comes, without any check.
  const char drive = program_path()[0];
  script_path = std::string(1, drive) + ":install.win";
  installer_path = std::string(1, drive) + ":install.exe";

  // Only what the line table can hold is read, however large the file.
  script_begin();
  const DosRead script = dos_read_file_pieces(script_path, script_take);
  if (!script.found) {
    notice({.kind = ScriptMissing{}});
    return;  // silently: the screen is not touched
  }
  script_end(script.read_error, script.size);

  for (int i = 0; i < line_table_size; ++i) {
    if (!line_table[i] || line_table[i][0] == 0) {
      if (noticing() && line_table[i]) {
        // What never runs, told as an editor shows the script: the entries after this one that
        // go on with its line (cut after 79 characters), and the lines after it.
        int lines_after = 0;
        bool rest_of_line = false;
        for (int j = i + 1; j < line_table_size; ++j) {
          if (!line_table[j]) continue;
          if (!entry_continues_a_line(j)) ++lines_after;
          else if (lines_after == 0) rest_of_line = true;
        }
        notice_context = NoticeContext{.entry = i};
        if (lines_after > 0 || rest_of_line)
          notice({.kind = ScriptEndsEarly{.lines_after = lines_after, .rest_of_line = rest_of_line},
                  .at = 0});
      }
      break;
    }
    notice_context.entry = i;
    run_line(line_table[i]);
    release_line(i);
  }
  // A show whose pauses all end at once flashes by (reported at its last command).
  if (noticing() && waiting_pauses == 0) {
    notice_context = NoticeContext{.entry = last_command_entry};
    notice({.kind = NeverPauses{.pauses_begun = pauses_begun}});
  }
  notice_context = NoticeContext{};
  line_table_reset();
  close_show();
}

void player_reset() {
  for (Window*& w : window_slots) w = nullptr;
  for (int16_t& p : open_parameters) p = 0;
  player_notices_reset();
  notice_context = NoticeContext{};
  line_table_reset();
}
