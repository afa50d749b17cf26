// The command handlers, one per command letter, and what they share: the 26 window slots, the
// numbers of "O" and the installer's path. Each handler is given the line's text (at most 79
// characters, usually ending in its line feed).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Window;

// The 26 window slots "A" to "Z"; empty at start.
extern Window* window_slots[26];

// The slot a window letter names ("A" to "Z" only), or -1.
int slot_of(char letter);

// Closes the windows of every slot in letter order and clears the screen.
void close_show();

// The installer's path: the drive character of the program's own path, then ":install.exe".
extern std::string installer_path;

// Column I of LINE, or 0 when the line is shorter (a column past the end counts as empty).
inline char column(std::string_view line, size_t i) { return i < line.size() ? line[i] : 0; }

void cmd_run_installer(std::string_view line);  // "*"
void cmd_pause(std::string_view line);          // "P"

// A command's handler, or null for a character that is not a command.
using CommandHandler = void (*)(std::string_view line);
CommandHandler command_handler(char command);

// The window show commands.
void cmd_open(std::string_view line);      // "O"
void cmd_close(std::string_view line);     // "C"
void cmd_wipe(std::string_view line);      // "W"
void cmd_backdrop(std::string_view line);  // "B"
void cmd_style(std::string_view line);     // "S"

// The text and layout commands.
void cmd_line(std::string_view line);       // "L"
void cmd_title(std::string_view line);      // "T"
void cmd_attribute(std::string_view line);  // "A"
void cmd_hdivider(std::string_view line);   // "H"
void cmd_vdivider(std::string_view line);   // "V"
void cmd_move(std::string_view line);       // "M"

// The numbers of "O", kept from one "O" line to the next: kind, row, col, width, height,
// text background, text foreground, border background, border foreground, hdiv, vdiv.
extern int16_t open_parameters[11];

// The numbers from column FROM of LINE (nothing when the line is shorter); STOP, when given,
// gets the column at which the reading stopped.
int read_numbers_at(std::string_view line, size_t from, int16_t* out, int max, size_t* stop = nullptr);

// The slot that the window letter in column 1 of LINE names, or null when it names none.
Window** slot_named(std::string_view line);

// The slot that column 1 of LINE names when it holds a window; else null, with a notice of why.
Window** window_named(std::string_view line);

// Reads the numbers from column FROM of LINE as read_numbers_at does; true when all COUNT are
// there, else false with a notice naming WHAT they are ("row,col"). WHOLE_LINE: the numbers end
// the line, and anything after them is noticed (notice_numbers).
bool numbers_given(std::string_view line, size_t from, int16_t* out, int count, const char* what,
                   bool whole_line = true);

// The notices of the N numbers VALUES read from column FROM of LINE, the reading stopped at
// STOP: each number written past what 16 bits hold, and, when the command READS that many
// numbers (0: text follows them), anything but blanks after them.
void notice_numbers(std::string_view line, size_t from, const int16_t* values, int n, size_t stop,
                    int reads);

// The notices of colours that are none of the sixteen: PAIRS pairs of background and foreground
// in VALUES from index FIRST, read from column FROM of LINE, of which the first GIVEN were on it.
void notice_colours(std::string_view line, size_t from, const int16_t* values, int given, int first,
                    int pairs);

// Remembers that SLOT was emptied by the line being run, and WHY (a slot_... value of
// screen/notice.h), for the notice of a later line that finds it empty.
void slot_emptied(Window** slot, int why);

// How many numbers the "O" lines of the run have given at most (for the notice of numbers that
// no "O" line gave), how many pauses have begun, and how many of them had a count of 2 or more,
// which waits.
extern int open_numbers_given;
extern int pauses_begun;
// The line table entry of the last line that ran a command, -1 before the first.
extern int last_command_entry;
extern int waiting_pauses;

// Forgets what the notices keep of the run: what emptied the slots, and the two counts above.
void player_notices_reset();
