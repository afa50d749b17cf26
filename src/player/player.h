// The script player: reads "install.win" from its drive, runs its lines in order against the 26
// window slots (player/commands.h), and shuts the show down.
#pragma once

#include <string>
#include <string_view>

// The script's path: the drive character of the program's own path, then ":install.win".
extern std::string script_path;

// The whole player: paths, reading, the run, the shutdown. Returns at the normal end.
void player_main();

// Runs one script line: the handler of the command letter in its first column, upper or lower
// case; a line that starts with no command letter does nothing.
void run_line(std::string_view line);

// Back to the start of a run (for tests): empty slots, no pauses counted, fresh "O" numbers.
void player_reset();
