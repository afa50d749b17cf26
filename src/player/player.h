// The script player: reads "install.win" from its drive, runs its lines in order against the 26
// window slots, and shuts the show down.
#pragma once

#include <string>
#include <string_view>

struct Window;

// The script's and the installer's paths: the drive character of the program's own path, then
// ":install.win" or ":install.exe".
extern std::string script_path;
extern std::string installer_path;

// The 26 window slots "A" to "Z"; empty at start.
extern Window* window_slots[26];

// The slot a window letter names ("A" to "Z" only), or -1.
int slot_of(char letter);

// Column I of LINE, or 0 when the line is shorter (a column past the end counts as empty).
inline char column(std::string_view line, size_t i) { return i < line.size() ? line[i] : 0; }

// The whole player: paths, reading, the run, the shutdown. Returns at the normal end.
void player_main();

// Runs one script line (the run loop's step 2).
void run_line(std::string_view line);

// Closes the windows of every slot in letter order and clears the screen.
void close_show();

// Back to the start of a run (for tests): empty slots, no pauses counted, fresh "O" numbers.
void player_reset();
