// A real terminal for the end-to-end tests: a detached tmux server on a private socket with one
// pane of a given size running an interactive bash, and the pane's contents read back as cells.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/screen_compare.h"

// One cell of the pane as tmux holds it.
struct TermCell {
  char32_t ch = U' ';
  int fg = -1;  // 256-colour index, -1 for the terminal's default
  int bg = -1;
  bool bold = false, underline = false, reverse = false;
  // tmux reports nothing for the cells at the end of a line that an erase left (it keeps their
  // background but capture-pane leaves them out): such a cell is a blank of unknown colour.
  bool unreported = true;
};
using TermScreen = std::vector<std::vector<TermCell>>;  // rows of cells

// Turns the output of `tmux capture-pane -e -p` into ROWS x COLS cells.
TermScreen parse_capture(const std::string& text, int rows, int cols);

class TmuxPane {
 public:
  // Starts a pane of COLS x ROWS running bash (prompt "PROMPT$ ") with TERM=xterm-256color in a
  // UTF-8 locale, and waits for the prompt.
  TmuxPane(int cols, int rows);
  ~TmuxPane();

  // True when tmux is missing (the caller skips).
  static bool missing();

  // Types LINE into the shell and presses Enter.
  void run(const std::string& line);
  // Sends tmux key names ("Escape", "C-c", "x").
  void keys(const std::string& names);
  // The pane's cells / plain text / a tmux format value (e.g. "#{alternate_on}").
  TermScreen screen();
  std::string text();
  std::string format(const std::string& fmt);
  // The pane's text with its attributes and character-set shifts (SO/SI) as tmux writes them.
  std::string escaped_text();
  // Pastes TEXT into the pane, between bracketed-paste marks if the pane asked for them.
  void paste(const std::string& text);
  // Resizes the pane.
  void resize(int cols, int rows);
  // The pid of the program the shell is running in the foreground (0 when none).
  int foreground_pid();

  // Polls PREDICATE every 20 ms until it holds or SECONDS pass; gives whether it held.
  static bool wait_for(const std::function<bool()>& predicate, double seconds = 5.0);
  // Waits as wait_for does until the pane's text holds TEXT; gives whether it came.
  bool wait_for_text(const std::string& text, double seconds = 5.0);

  int cols() const { return cols_; }
  int rows() const { return rows_; }

 private:
  std::string tmux(const std::string& args);
  std::string socket_;
  int cols_, rows_;
};

// The PC page that the pane shows at terminal row TOP, column LEFT, read back through the
// 256-colour palette and the code page of showdump_glyphs. Blanks take their (invisible)
// foreground from EXPECTED, and a blinking cell of EXPECTED in its off phase counts as shown.
// Cells of the page that fall outside the pane stay as in EXPECTED.
Page page_from_terminal(const TermScreen& screen, const Page& expected, int top, int left);

// Waits until PANE shows EXPECTED at terminal row TOP, column LEFT, then compares it cell by
// cell (the differing cells in the failure).
::testing::AssertionResult pane_shows(TmuxPane& pane, const Page& expected, int top = 0,
                                      int left = 0);

// The Unicode character that showdump prints for each PC code (code 00h as a blank): the code
// page written out in the tests on its own, apart from the program's table.
const std::vector<char32_t>& showdump_glyphs();

// The shell's status file etc.: reads FILE, waiting up to SECONDS for it to be written.
std::string wait_for_file(const std::string& path, double seconds = 5.0);
