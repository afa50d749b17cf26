// The ncurses session that shows page 0 and reads the keyboard.
#include "host/terminal/tty_screen.h"

// The page's size, taken before <term.h>, which makes "columns" a macro of its own.
#include "host/text_page.h"
namespace {
constexpr int pc_rows = text_page::rows;
constexpr int pc_columns = text_page::columns;
constexpr int pc_cells = text_page::cells;
}  // namespace

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/tables/cp437.h"
#include "host/tables/pc_keys.h"
#include "host/tables/terminal_style.h"
#include "host/terminal/terminal_restore.h"

namespace {

struct Layout {
  int top = 0, left = 0;                // terminal position of the PC screen's top-left cell
  int rows = pc_rows, cols = pc_columns;  // how much of the PC screen is shown
};

struct Session {
  SCREEN* screen = nullptr;
  bool active = false;
  bool utf8 = false;
  ColourDepth depth = ColourDepth::none;
  Layout layout;
  bool repaint = true;                  // draw every cell at the next present
  uint8_t shown[pc_cells * 2] = {};     // page 0 as last drawn
  int shown_mode = -1;
  bool shown_blink_on = true;
  bool anything_blinks = false;
  bool row_blinks[pc_rows] = {};        // which rows shown have blinking cells
  int cursor_row = -1, cursor_col = -1;  // terminal position of the shown cursor, -1: hidden
  std::unordered_map<int, short> pairs;  // (fg, bg) -> colour pair number
  // The smallest terminal a frame of the show was drawn in (the size prompt is no frame: a show
  // quit there lost nothing).
  int min_term_rows = pc_rows, min_term_cols = pc_columns;
  bool input_held = false;  // ncurses may hold bytes of input that the terminal no longer has
  bool acs_mapped[128] = {};  // the alternate-set letters the terminal draws from printable bytes
  // The cell drawn last and what it became. A frame is mostly runs of like cells (a backdrop,
  // the inside of a window), whose style, glyph and colour pair are then worked out once a run.
  static constexpr uint32_t no_cell = ~0u;
  uint32_t drawn_key = no_cell;  // code, attribute, mode and blink phase of DRAWN
  cchar_t drawn = {};
  // The cells of a frame go to ncurses a run at a time (add_wchnstr copies them into the window
  // in one go, where add_wch takes each on its own): the run being gathered, at (RUN_ROW,
  // RUN_COL), and the last cell placed, after which add_wch would have left the cursor.
  cchar_t run[pc_columns] = {};
  int run_row = 0, run_col = 0, run_length = 0;
  int last_row = -1, last_col = -1;
};
Session s;

// The colour pair for terminal colours FG on BG, allocated on first use; 0 when they run out.
short pair_for(int fg, int bg) {
  if (s.depth == ColourDepth::none) return 0;
  const int key = (fg + 1) * 512 + (bg + 1);
  auto it = s.pairs.find(key);
  if (it != s.pairs.end()) return it->second;
  const int next = int(s.pairs.size()) + 1;
  if (next >= COLOR_PAIRS || next > 32767) return 0;
  init_pair(short(next), short(fg), short(bg));
  s.pairs.emplace(key, short(next));
  return short(next);
}

ColourDepth depth_of_terminal() {
  if (!has_colors() || start_color() == ERR) return ColourDepth::none;
  if (COLORS >= 256 && COLOR_PAIRS >= 256) return ColourDepth::c256;
  if (COLORS >= 16 && COLOR_PAIRS >= 136) return ColourDepth::c16;
  if (COLORS >= 8 && COLOR_PAIRS >= 64) return ColourDepth::c8;
  return ColourDepth::none;
}

// The character that stands for PC code CODE on this terminal, with any attribute it needs.
void glyph_for(uint8_t code, wchar_t& ch, attr_t& extra) {
  const Cp437Glyph& g = cp437_glyph(code);
  extra = A_NORMAL;
  if (s.utf8 && wcwidth(wchar_t(g.unicode)) == 1) {
    ch = wchar_t(g.unicode);
    return;
  }
  // A letter the terminal's set lacks would reach it as ncurses' fallback character, which a
  // run of cells can leave in the alternate set (a down arrow drawn as a line-drawing tee).
  if (g.acs && s.acs_mapped[uint8_t(g.acs) & 0x7F]) {
    chtype v = NCURSES_ACS(g.acs);
    if ((v & A_CHARTEXT) >= 0x20 && (v & A_CHARTEXT) < 0x7F) {
      ch = wchar_t(v & A_CHARTEXT);
      extra = attr_t(v & A_ATTRIBUTES);
      return;
    }
  }
  ch = wchar_t(g.ascii);
}

// Hands the run gathered so far to ncurses.
void end_run() {
  if (s.run_length > 0) mvadd_wchnstr(s.run_row, s.run_col, s.run, s.run_length);
  s.run_length = 0;
}

// Places CC at terminal position (Y, X): added to the run when it goes on from it.
void put_cell(int y, int x, const cchar_t& cc) {
  if (s.run_length > 0 && (y != s.run_row || x != s.run_col + s.run_length ||
                           s.run_length == int(sizeof s.run / sizeof s.run[0])))
    end_run();
  if (s.run_length == 0) {
    s.run_row = y;
    s.run_col = x;
  }
  s.run[s.run_length++] = cc;
  s.last_row = y;
  s.last_col = x;
}

// Ends the frame's cells: the last run goes out, and the cursor is left where adding the cells
// one by one would have left it (after the last, on the next line from the last column, or in
// the bottom-right corner), so that the refresh sends the same bytes.
void end_cells() {
  end_run();
  if (s.last_row < 0) return;
  if (s.last_col + 1 < COLS) move(s.last_row, s.last_col + 1);
  else if (s.last_row + 1 < LINES) move(s.last_row + 1, 0);
  else move(s.last_row, s.last_col);
  s.last_row = s.last_col = -1;
}

// Draws PC cell (CODE, ATTR) at terminal position (Y, X).
void draw_cell(int y, int x, uint8_t code, uint8_t attr, int mode, bool blink_on) {
  // The video modes are small numbers: one that is not is drawn without the last cell's help.
  const bool keyed = mode >= 0 && mode < 0x80;
  const uint32_t key = keyed ? uint32_t(code) | uint32_t(attr) << 8 | uint32_t(mode) << 16 |
                                   uint32_t(blink_on) << 23
                             : Session::no_cell;
  if (keyed && key == s.drawn_key) {
    put_cell(y, x, s.drawn);
    return;
  }
  CellStyle st = cell_style(mode, attr, blink_on, s.depth);
  wchar_t text[2] = {L' ', 0};
  attr_t attrs = A_NORMAL;
  if (!st.blank) glyph_for(code, text[0], attrs);
  if (st.bold) attrs |= A_BOLD;
  if (st.underline) attrs |= A_UNDERLINE;
  if (st.reverse) attrs |= A_REVERSE;
  int fg = st.fg;
  if (st.blank && s.depth != ColourDepth::none)
    fg = terminal_colour(st.bg == terminal_colour(7, s.depth) ? 0 : 7, s.depth);
  setcchar(&s.drawn, text, attrs, pair_for(fg, st.bg), nullptr);
  s.drawn_key = key;
  put_cell(y, x, s.drawn);
}

// Paints the terminal outside the PC screen black.
void draw_surround() {
  cchar_t black;
  wchar_t blank[2] = {L' ', 0};
  setcchar(&black, blank, A_NORMAL,
           pair_for(terminal_colour(7, s.depth), terminal_colour(0, s.depth)), nullptr);
  const Layout& l = s.layout;
  for (int y = 0; y < LINES; ++y)
    for (int x = 0; x < COLS; ++x)
      if (y < l.top || y >= l.top + l.rows || x < l.left || x >= l.left + l.cols)
        mvadd_wch(y, x, &black);
}

void take_size() {
  if (s.active) {
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
      resize_term(ws.ws_row, ws.ws_col);
  }
  Layout& l = s.layout;
  l.rows = LINES < pc_rows ? LINES : pc_rows;
  l.cols = COLS < pc_columns ? COLS : pc_columns;
  l.top = LINES > pc_rows ? (LINES - pc_rows) / 2 : 0;
  l.left = COLS > pc_columns ? (COLS - pc_columns) / 2 : 0;
  s.repaint = true;
}

// How long an Escape waits for the rest of a key's sequence: ESCDELAY from the environment
// (milliseconds) when it is a number, otherwise a tenth of a second, which a sequence sent in
// pieces over a slow link still meets and a person pressing Escape does not notice.
int escape_delay_ms() {
  const char* env = std::getenv("ESCDELAY");
  if (env && *env) {
    char* end = nullptr;
    const long ms = std::strtol(env, &end, 10);
    if (*end == '\0' && ms >= 0 && ms <= 10000) return int(ms);
  }
  return 100;
}

// What an Escape that ncurses gave on its own begins: a lone Escape (nothing followed within the
// escape delay), Alt with the key that followed, or a sequence that the terminal description
// does not name, read here to its final byte.
TerminalKey key_after_escape() {
  wint_t ch = 0;
  int r = get_wch(&ch);  // ncurses holds whatever came within the delay
  if (r == ERR) return translate_key(false, 27);
  if (r == KEY_CODE_YES) return translate_alt_key(true, uint32_t(ch));
  if (ch == 27) {
    unget_wch(27);  // Escape twice: both are Escape
    return translate_key(false, 27);
  }
  if (ch != '[' && ch != 'O') return translate_alt_key(false, uint32_t(ch));
  const char introducer = char(ch);
  std::string body;
  timeout(escape_delay_ms());
  TerminalKey key{KeyAction::key, bios_unknown_key};  // cut short: a key all the same
  for (int n = 0; n < 32; ++n) {
    r = get_wch(&ch);
    if (r != OK) {
      if (r == KEY_CODE_YES) ungetch(int(ch));
      if (n == 0) key = translate_alt_key(false, uint32_t(introducer));  // Alt-[ or Alt-O
      break;
    }
    if (ch >= 0x20 && ch <= 0x3F) {
      body += char(ch);
      continue;
    }
    if (introducer == '[' && body.empty() && ch == '[') {
      // The Linux console's F1..F5: Escape [ [ A .. E.
      r = get_wch(&ch);
      if (r == OK) key = translate_linux_f_key(char(ch));
      break;
    }
    if (introducer == '[' && body.empty() && ch == 'M') {
      for (int i = 0; i < 3 && get_wch(&ch) == OK; ++i) {
      }  // a mouse report's three bytes
      key = {};
      break;
    }
    if (ch >= 0x40 && ch <= 0x7E) key = translate_sequence(introducer, body, char(ch));
    break;
  }
  timeout(0);
  return key;
}

// Sets every mode the session needs; after a child or a suspension, whatever it changed.
void set_modes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  set_escdelay(escape_delay_ms());
  typeahead(-1);  // a frame is drawn whole: no look at the keyboard before each one
}

// Shows the cursor at terminal position (ROW, COL), or hides it for -1; FORCE sends the
// visibility even when ncurses believes it is already so.
void place_cursor(int row, int col, bool force) {
  const bool visible = row >= 0;
  const bool was_visible = s.cursor_row >= 0;
  if (force || visible != was_visible) {
    if (force) curs_set(visible ? 0 : 1);
    curs_set(visible ? 1 : 0);
  }
  if (visible) move(row, col);
  s.cursor_row = row;
  s.cursor_col = col;
}

// True when poll's result P for standard input says the terminal went away: hung up, in error,
// or readable with nothing to read (the end of the file).
bool terminal_gone(const pollfd& p) {
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
  int queued = 0;
  return (p.revents & POLLIN) && ioctl(STDIN_FILENO, FIONREAD, &queued) == 0 && queued == 0;
}
}  // namespace

bool tty_usable(std::string& why) {
  const char* term = std::getenv("TERM");
  int err = 0;
  if (!term || !*term) {
    why = "TERM is not set";
    return false;
  }
  if (setupterm(term, STDOUT_FILENO, &err) != OK) {
    why = std::string("the terminal type '") + term + "' is not known";
    return false;
  }
  const char* cup = tigetstr(const_cast<char*>("cup"));
  const bool ok = cup && cup != reinterpret_cast<const char*>(-1);
  // A usable description stays loaded for the session's start, which makes the restoring bytes
  // from it instead of reading it again (tty_start).
  if (!ok) {
    del_curterm(cur_term);
    why = std::string("the terminal type '") + term + "' cannot place the cursor";
  }
  return ok;
}

bool tty_start() {
  if (s.active) return true;
  const char* codeset = nl_langinfo(CODESET);
  s.utf8 = codeset && std::strcmp(codeset, "UTF-8") == 0;
  use_env(FALSE);   // the size comes from the terminal, not from LINES and COLUMNS
  use_tioctl(TRUE);
  TERMINAL* probed = cur_term;      // tty_usable's description, when it is still loaded
  restore_prepare(STDOUT_FILENO);  // the shell's modes, before the session changes them
  // Standard output fully buffered, not by lines; ncurses itself still sends a frame in several
  // writes, as it flushes at its cursor moves.
  static char out_buffer[1 << 16];
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  s.screen = newterm(nullptr, stdout, stdin);
  if (probed && probed != cur_term) del_curterm(probed);  // newterm loaded its own
  if (!s.screen) return false;
  set_term(s.screen);
  s.active = true;
  set_modes();
  s.depth = depth_of_terminal();
  s.drawn_key = Session::no_cell;
  std::memset(s.acs_mapped, 0, sizeof s.acs_mapped);
  const char* acsc = tigetstr(const_cast<char*>("acsc"));
  if (acsc && acsc != reinterpret_cast<const char*>(-1))
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) {
      // Only a letter the terminal draws from a printable character: some descriptions map
      // letters to control characters or to bytes of a PC code page.
      const uint8_t drawn = uint8_t(acsc[i + 1]);
      s.acs_mapped[uint8_t(acsc[i]) & 0x7F] = drawn >= 0x20 && drawn < 0x7F;
    }
  s.cursor_row = 0;  // ncurses starts with the cursor shown: make the first frame set it
  place_cursor(-1, -1, true);
  take_size();
  clearok(curscr, TRUE);
  return true;
}

bool tty_active() { return s.active; }

void tty_present(const VideoView& view, bool blink_on) {
  if (!s.active || view.page0.size() < size_t(pc_cells * 2)) return;
  // On a terminal one column wide ncurses fills the bottom-right cell with bytes from before the
  // line it draws: nothing is drawn there until it is wider again.
  if (COLS < 2) return;
  if (LINES < s.min_term_rows) s.min_term_rows = LINES;
  if (COLS < s.min_term_cols) s.min_term_cols = COLS;
  const uint8_t* page = view.page0.data();
  const bool blink_changed = blink_on != s.shown_blink_on && s.anything_blinks;
  const Layout& l = s.layout;
  int crow = -1, ccol = -1;
  if (view.cursor_row() < l.rows && view.cursor_col() < l.cols && view.cursor_row() >= 0 &&
      view.cursor_col() >= 0) {
    crow = l.top + view.cursor_row();
    ccol = l.left + view.cursor_col();
  }
  const bool cursor_changed = crow != s.cursor_row || ccol != s.cursor_col;
  if (!s.repaint && !blink_changed && !cursor_changed && view.mode == s.shown_mode &&
      std::memcmp(page, s.shown, pc_cells * 2) == 0)
    return;

  const bool all = s.repaint || view.mode != s.shown_mode;
  if (s.repaint) draw_surround();
  bool blinks = false;
  for (int r = 0; r < l.rows; ++r) {
    const uint8_t* row = page + r * pc_columns * 2;
    if (!all && !(blink_changed && s.row_blinks[r]) &&
        std::memcmp(row, s.shown + r * pc_columns * 2, size_t(pc_columns * 2)) == 0) {
      blinks = blinks || s.row_blinks[r];
      continue;  // the row as shown
    }
    bool row_blinks = false;
    for (int c = 0; c < l.cols; ++c) {
      const int i = (r * pc_columns + c) * 2;
      const uint8_t code = page[i], attr = page[i + 1];
      const bool blinking = attr_blinks(attr);
      row_blinks = row_blinks || blinking;
      if (all || code != s.shown[i] || attr != s.shown[i + 1] || (blinking && blink_changed))
        draw_cell(l.top + r, l.left + c, code, attr, view.mode, blink_on);
    }
    s.row_blinks[r] = row_blinks;
    blinks = blinks || row_blinks;
  }
  end_cells();
  std::memcpy(s.shown, page, pc_cells * 2);
  s.shown_mode = view.mode;
  s.shown_blink_on = blink_on;
  s.anything_blinks = blinks;
  place_cursor(crow, ccol, s.repaint);
  s.repaint = false;
  refresh();
}

void tty_relayout() {
  if (!s.active) return;
  take_size();
  clearok(curscr, TRUE);
}

bool tty_fits() { return !s.active || (LINES >= pc_rows && COLS >= pc_columns); }

namespace {
// The paragraphs PARAGRAPHS broken at blanks into lines of at most WIDTH characters (a word
// longer than that is cut), an empty paragraph an empty line.
std::vector<std::string> wrapped(const std::vector<std::string>& paragraphs, int width) {
  std::vector<std::string> broken;
  for (const std::string& paragraph : paragraphs) {
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      const size_t end = std::min(paragraph.find(' ', i), paragraph.size());
      const std::string word = paragraph.substr(i, end - i);
      if (!line.empty() && int(line.size() + 1 + word.size()) > width) {
        broken.push_back(line);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      i = end + 1;
    }
    broken.push_back(line.substr(0, size_t(std::max(width, 1))));
  }
  return broken;
}
}  // namespace

void tty_show_size_prompt() {
  if (!s.active) return;
  const std::string rows = std::to_string(pc_rows), cols = std::to_string(pc_columns);
  std::string lost;
  if (LINES < pc_rows)
    lost += LINES + 1 == pc_rows ? " Row " + rows + " would not be seen."
                                 : " Rows " + std::to_string(LINES + 1) + " to " + rows +
                                       " would not be seen.";
  if (COLS < pc_columns)
    lost += COLS + 1 == pc_columns ? " Column " + cols + " would not be seen."
                                   : " Columns " + std::to_string(COLS + 1) + " to " + cols +
                                         " would not be seen.";
  const std::vector<std::string> text = wrapped(
      {"The show needs " + cols + " x " + rows + "; this terminal is " + std::to_string(COLS) +
           " x " + std::to_string(LINES) + "." + lost,
       "", "Make the terminal larger to go on, or press Enter to play it cut, or Q to quit."},
      std::min(COLS, pc_columns) - 1);
  attrset(A_NORMAL);
  erase();
  for (size_t i = 0; i < text.size() && int(i) < LINES; ++i)
    mvaddnstr(int(i), 0, text[i].c_str(), COLS);
  place_cursor(-1, -1, false);
  s.repaint = true;  // the PC screen comes back whole
  refresh();
}

void tty_hand_over() {
  if (!s.active) return;
  def_prog_mode();
  endwin();
  std::fflush(stdout);
}

void tty_take_back() {
  if (!s.active) return;
  // The next frame's refresh goes back to the alternate screen and repaints all of it.
  reset_prog_mode();
  set_modes();
  take_size();
  clearok(curscr, TRUE);
}

void tty_suspend(bool whole_job) {
  if (!s.active) return;
  tty_hand_over();
  // Stop as the terminal's Ctrl-Z would: a Ctrl-Z typed (which the session reads as a key) stops
  // the whole foreground job, a script or `sh -c` that started winshow with it, so that the
  // shell sees the job stop and takes the terminal; a stop sent to winshow stops winshow. The
  // process goes on here when it is continued.
  struct sigaction dfl = {}, old = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &old);
  const pid_t job = whole_job ? tcgetpgrp(STDIN_FILENO) : -1;
  if (job > 0 && job == getpgrp()) kill(-job, SIGTSTP);
  else raise(SIGTSTP);
  sigaction(SIGTSTP, &old, nullptr);
  tty_take_back();
}

TerminalKey tty_read_key(bool may_wait) {
  if (!s.active) return {};
  // Idle on the terminal itself, which costs one system call, and ask ncurses only when bytes
  // came in or when it may still hold some from the last key (the rest of an Escape sequence).
  if (!s.input_held) {
    pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, may_wait ? 1 : 0) == 0) return {};
    if (terminal_gone(p)) return TerminalKey{KeyAction::hang_up, 0};
  }
  timeout(0);
  wint_t ch = 0;
  const int r = get_wch(&ch);
  s.input_held = r != ERR;
  if (r == ERR) return {};
  if (r == OK && ch == 27) return key_after_escape();
  return translate_key(r == KEY_CODE_YES, uint32_t(ch));
}

bool tty_input_held() { return s.active && s.input_held; }

bool tty_anything_blinks() { return s.active && s.anything_blinks; }

void tty_stop() {
  if (!s.active) return;
  // Left already when the terminal was handed to a child: the shell's modes are all it needs.
  if (isendwin()) reset_shell_mode();
  else endwin();
  std::fflush(stdout);
  delscreen(s.screen);
  s.screen = nullptr;
  s.active = false;
}

void tty_emergency_stop() {
  if (!s.active) return;
  s.active = false;
  restore_emergency();  // ncurses is not safe here: the prepared bytes and the saved modes
}

std::string tty_fit_report() {
  const bool short_cols = s.min_term_cols < pc_columns, short_rows = s.min_term_rows < pc_rows;
  if (!short_cols && !short_rows) return {};
  // "row 25", "rows 13 to 25": the part of the screen that was not seen.
  auto part = [](const char* one, const char* many, int first, int last) {
    return first == last ? std::string(one) + " " + std::to_string(last)
                         : std::string(many) + " " + std::to_string(first) + " to " + std::to_string(last);
  };
  std::string what;
  if (short_cols) what = part("column", "columns", s.min_term_cols + 1, pc_columns);
  if (short_rows)
    what += std::string(short_cols ? " and " : "") + part("row", "rows", s.min_term_rows + 1, pc_rows);
  return "winshow: the terminal was too small for all of the " + std::to_string(pc_columns) + "x" +
         std::to_string(pc_rows) + " screen: " + what +
         " did not fit (at its smallest it had " + std::to_string(s.min_term_cols) + " columns and " +
         std::to_string(s.min_term_rows) + " rows)";
}
