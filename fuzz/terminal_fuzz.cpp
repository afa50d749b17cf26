// Fuzz target: the terminal back end's drawing (tty_present) of any page 0, mode and cursor, on
// a choice of real terminal descriptions, sizes and locales, with its output checked.
//
// The session is the real one (tty_start: ncurses newterm on standard output), started afresh
// for every input, with standard output a memory file (memfd) so that nothing ever blocks and
// every byte can be read back; the terminal's size is set with resize_term and taken by
// tty_relayout. After every frame the bytes
// written are run through a small VT model of the terminal, which
//   - accepts only what the renderer sends of its own: CR, LF, BS, HT, SO, SI, printable ASCII,
//     in a UTF-8 locale well-formed UTF-8 of characters the renderer draws (the code page's
//     glyphs), and escape sequences of the forms ncurses sends for these descriptions (CSI with
//     a known final byte, character-set designation, save/restore cursor, keypad, index) — any
//     other control byte (00h-1Fh, 7Fh), C1 control (80h-9Fh as a byte or a code point) or
//     escape sequence is a finding;
//   - plays the accepted sequences (cursor motion, erasing, inserting and deleting, scrolling
//     regions, repeat, insert mode, autowrap, the alternate character set) onto a model screen,
//     and then compares it with what page 0 must look like: every PC cell that fits shows the
//     glyph of its code (a blank where the attribute hides it), the rest of the terminal is
//     blank, and the cursor is where page 0 puts it, or hidden. A byte of cell contents that
//     reached the terminal as a control or as part of a sequence would leave a cell wrong.
//
// Input: byte 0 the terminal description (of `terminals`), byte 1 bit 0 a UTF-8 locale, bytes 2
// and 3 the terminal's rows and columns (1 + byte % 72, 1 + byte % 240); then frames until the
// input ends: an op byte (bit 0 the blink's visible phase, bit 1 a new size in the next two
// bytes, bit 2 a new mode in the byte after, of `modes`), the cursor column and row bytes, a
// little-endian offset into page 0 (modulo 4000) and length, and that many bytes written into
// page 0 from the offset (up to its end). Page 0 starts as blanks in 07h, in mode 3. A finding reports the cells that differ and the
// last 200 bytes of the frame's output (all of it with TERMINAL_FUZZ_TRACE set).
#include <curses.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "host/tables/cp437.h"
#include "host/tables/terminal_style.h"
#include "host/terminal/tty_screen.h"

namespace {
const char* const terminals[] = {"xterm-256color", "xterm",         "linux",
                                 "screen",         "screen-256color", "tmux-256color",
                                 "rxvt-unicode-256color", "vt220", "xterm-mono", "ansi"};
constexpr int terminal_count = int(sizeof terminals / sizeof terminals[0]);
const int modes[] = {3, 2, 7, 0, 1};

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "terminal_fuzz: %s\n", what.c_str());
  std::abort();
}

// A cell of the model terminal: a character, and whether it was written in the alternate set.
struct Cell {
  char32_t ch = 0;  // 0: never written since the last full clear
  bool alt = false;
  bool operator==(const Cell&) const = default;
};

// The model of the terminal: what it shows and its state, fed with the renderer's bytes.
struct VtModel {
  int rows = 0, cols = 0;
  std::vector<Cell> cells;
  int row = 0, col = 0;
  bool wrap_pending = false;
  bool autowrap = true;       // DECAWM: a character in the last column wraps
  bool autowrap_late = true;  // xenl: the wrap happens at the next character
  int top = 0, bottom = 0;    // scrolling region
  int saved_row = 0, saved_col = 0;
  bool shows_cursor = true;
  bool insert_mode = false;
  bool shift_out = false;
  char charset[2] = {'B', 'B'};  // G0, G1
  bool sgr_alt = false;          // linux and ansi: SGR 11 selects the alternate set
  bool utf8 = false;
  char32_t last = ' ';
  Cell last_cell;
  // Parser state.
  enum class State { ground, escape, csi, charset, utf8 } state = State::ground;
  std::string seq;
  int designate = 0;
  char32_t code = 0;
  int utf8_left = 0;
  std::string history;  // the bytes of this frame, for the report

  void resize(int r, int c) {
    rows = r;
    cols = c;
    cells.assign(size_t(r * c), Cell{});
    top = 0;
    bottom = r - 1;
    row = std::min(row, r - 1);
    col = std::min(col, c - 1);
    wrap_pending = false;
  }
  Cell& at(int r, int c) { return cells[size_t(r * cols + c)]; }
  [[noreturn]] void fail(const std::string& what) {
    std::string shown;
    for (unsigned char b : history.substr(history.size() > 200 && !getenv("TERMINAL_FUZZ_TRACE") ? history.size() - 200 : 0)) {
      char buf[8];
      if (b >= 0x20 && b < 0x7F) shown += char(b);
      else {
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        shown += buf;
      }
    }
    finding(what + " (output so far, last 200 bytes: \"" + shown + "\")");
  }

  void move_to(int r, int c) {
    row = std::clamp(r, 0, rows - 1);
    col = std::clamp(c, 0, cols - 1);
    wrap_pending = false;
  }
  void blank(int r, int c0, int c1) {  // columns c0..c1-1 of row r
    for (int c = std::max(c0, 0); c < std::min(c1, cols); ++c) at(r, c) = Cell{' ', false};
  }
  void scroll_up(int first, int last_row, int n) {
    for (; n > 0; --n) {
      for (int r = first; r < last_row; ++r)
        std::copy_n(&at(r + 1, 0), cols, &at(r, 0));
      blank(last_row, 0, cols);
    }
  }
  void scroll_down(int first, int last_row, int n) {
    for (; n > 0; --n) {
      for (int r = last_row; r > first; --r) std::copy_n(&at(r - 1, 0), cols, &at(r, 0));
      blank(first, 0, cols);
    }
  }
  void line_feed() {
    wrap_pending = false;
    if (row == bottom) scroll_up(top, bottom, 1);
    else if (row < rows - 1) ++row;
  }
  void reverse_index() {
    wrap_pending = false;
    if (row == top) scroll_down(top, bottom, 1);
    else if (row > 0) --row;
  }

  void print(char32_t ch) {
    const bool graphics = charset[shift_out ? 1 : 0] == '0' || sgr_alt;
    Cell cell{ch, graphics && ch < 0x80};
    if (wrap_pending) {
      col = 0;
      line_feed();
    }
    if (insert_mode) {
      for (int c = cols - 1; c > col; --c) at(row, c) = at(row, c - 1);
    }
    at(row, col) = cell;
    last_cell = cell;
    if (col == cols - 1) {
      if (!autowrap) return;  // the cursor stays on the last column
      if (autowrap_late) wrap_pending = true;
      else {
        col = 0;
        line_feed();
      }
    } else {
      ++col;
    }
  }

  std::vector<int> params(size_t from, int fallback) {
    std::vector<int> p;
    std::string num;
    for (size_t i = from; i < seq.size(); ++i) {
      if (seq[i] == ';' || seq[i] == ':') {
        p.push_back(num.empty() ? fallback : std::atoi(num.c_str()));
        num.clear();
      } else if (seq[i] >= '0' && seq[i] <= '9') {
        num += seq[i];
        if (num.size() > 5) fail("a parameter too long in CSI " + seq);
      } else {
        fail("a parameter byte '" + std::string(1, seq[i]) + "' in CSI " + seq);
      }
    }
    p.push_back(num.empty() ? fallback : std::atoi(num.c_str()));
    return p;
  }

  void csi(char final) {
    // seq holds the bytes between "ESC [" and the final byte.
    const bool priv = !seq.empty() && (seq[0] == '?' || seq[0] == '>' || seq[0] == '=');
    if (!seq.empty() && seq.back() >= 0x20 && seq.back() <= 0x2F) {
      // With an intermediate byte: none that the renderer sends changes the screen (DECSCUSR).
      if (final != 'q') fail(std::string("a CSI with an intermediate byte, final ") + final);
      return;
    }
    std::vector<int> p = params(priv ? 1 : 0, 0);
    const int n = std::max(p[0], 1);
    if (priv) {
      // Modes, and the Linux console's cursor shape ("ESC [ ? 0 c").
      if (final == 'c' && seq[0] == '?') return;
      if (final != 'h' && final != 'l') fail(std::string("a private CSI with final ") + final);
      for (int v : p) {
        if (v == 25) shows_cursor = final == 'h';
        if (v == 7) autowrap = final == 'h';
      }
      return;
    }
    switch (final) {
      case 'H': case 'f': {
        std::vector<int> q = params(0, 1);
        move_to(std::max(q[0], 1) - 1, (q.size() > 1 ? std::max(q[1], 1) : 1) - 1);
        break;
      }
      case 'A': move_to(row - n, col); break;
      case 'B': move_to(row + n, col); break;
      case 'C': move_to(row, col + n); break;
      case 'D': move_to(row, col - n); break;
      case 'G': case '`': move_to(row, n - 1); break;
      case 'd': move_to(n - 1, col); break;
      case 'J':
        if (p[0] == 0) {
          blank(row, col, cols);
          for (int r = row + 1; r < rows; ++r) blank(r, 0, cols);
        } else if (p[0] == 1) {
          blank(row, 0, col + 1);
          for (int r = 0; r < row; ++r) blank(r, 0, cols);
        } else {
          for (int r = 0; r < rows; ++r) blank(r, 0, cols);
        }
        break;
      case 'K':
        if (p[0] == 0) blank(row, col, cols);
        else if (p[0] == 1) blank(row, 0, col + 1);
        else blank(row, 0, cols);
        break;
      case 'X': blank(row, col, col + n); break;
      case 'b':
        for (int i = 0; i < n; ++i) print(last_cell.ch);
        break;
      case '@':
        for (int i = 0; i < n; ++i) {
          for (int c = cols - 1; c > col; --c) at(row, c) = at(row, c - 1);
          at(row, col) = Cell{' ', false};
        }
        break;
      case 'P':
        for (int i = 0; i < n; ++i) {
          for (int c = col; c < cols - 1; ++c) at(row, c) = at(row, c + 1);
          at(row, cols - 1) = Cell{' ', false};
        }
        break;
      case 'L':
        if (row >= top && row <= bottom) scroll_down(row, bottom, n);
        col = 0;
        wrap_pending = false;
        break;
      case 'M':
        if (row >= top && row <= bottom) scroll_up(row, bottom, n);
        col = 0;
        wrap_pending = false;
        break;
      case 'r': {
        std::vector<int> q = params(0, 0);
        top = std::clamp((q[0] ? q[0] : 1) - 1, 0, rows - 1);
        bottom = std::clamp((q.size() > 1 && q[1] ? q[1] : rows) - 1, 0, rows - 1);
        if (bottom <= top) {
          top = 0;
          bottom = rows - 1;
        }
        move_to(0, 0);
        break;
      }
      case 'S': scroll_up(top, bottom, n); break;
      case 'T': scroll_down(top, bottom, n); break;
      case 'm':
        for (int v : p) {
          if (v == 11) sgr_alt = true;
          if (v == 10) sgr_alt = false;
        }
        break;
      case 'h': case 'l':
        for (int v : p)
          if (v == 4) insert_mode = final == 'h';
        break;
      case 'g': break;  // tab stops are not cleared by the renderer's sequences in practice
      case 'Z': move_to(row, std::max(0, ((col - 1) / 8) * 8)); break;
      case 'I': move_to(row, std::min(cols - 1, (col / 8 + n) * 8)); break;
      case 't': break;  // xterm's title stack, sent with the alternate screen
      default: fail(std::string("a CSI with final ") + final);
    }
  }

  void feed(unsigned char b) {
    history += char(b);
    switch (state) {
      case State::utf8:
        if ((b & 0xC0) != 0x80) fail("a broken UTF-8 sequence");
        code = (code << 6) | (b & 0x3F);
        if (--utf8_left == 0) {
          state = State::ground;
          if (code < 0xA0) fail("a C1 control or overlong form as UTF-8");
          print_checked(code);
        }
        return;
      case State::escape:
        state = State::ground;
        switch (b) {
          case '[': state = State::csi; seq.clear(); return;
          case '(': case ')': state = State::charset; designate = b == ')'; return;
          case '7': saved_row = row; saved_col = col; return;
          case '8': move_to(saved_row, saved_col); return;
          case '=': case '>': return;
          case 'M': reverse_index(); return;
          case 'D': line_feed(); return;
          case 'E': col = 0; line_feed(); return;
          default: fail("an escape sequence ESC " + std::to_string(b));
        }
      case State::charset:
        state = State::ground;
        if (!std::strchr("0BAUK", b) || b == 0) fail("a character set designation " + std::to_string(b));
        charset[designate] = char(b);
        return;
      case State::csi:
        if (b >= 0x40 && b <= 0x7E) {
          state = State::ground;
          csi(char(b));
        } else if (b >= 0x20 && b <= 0x3F) {
          seq += char(b);
          if (seq.size() > 40) fail("a CSI sequence too long");
        } else {
          fail("a byte " + std::to_string(b) + " inside a CSI sequence");
        }
        return;
      case State::ground:
        break;
    }
    if (b == 0x1B) {
      state = State::escape;
    } else if (b == '\r') {
      col = 0;
      wrap_pending = false;
    } else if (b == '\n') {
      line_feed();
    } else if (b == '\b') {
      move_to(row, col - 1);
    } else if (b == '\t') {
      move_to(row, std::min(cols - 1, (col / 8 + 1) * 8));
    } else if (b == 0x0E) {
      shift_out = true;
    } else if (b == 0x0F) {
      shift_out = false;
    } else if (b < 0x20 || b == 0x7F) {
      fail("a control byte " + std::to_string(b));
    } else if (b < 0x80) {
      print(b);
    } else if (!utf8) {
      fail("a byte " + std::to_string(b) + " above 7Fh outside a UTF-8 locale");
    } else if (b >= 0xC2 && b <= 0xDF) {
      state = State::utf8, code = b & 0x1F, utf8_left = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      state = State::utf8, code = b & 0x0F, utf8_left = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      state = State::utf8, code = b & 0x07, utf8_left = 3;
    } else {
      fail("a byte " + std::to_string(b) + " that starts no UTF-8 character");
    }
  }

  // A character beyond ASCII must be one the renderer draws: a glyph of the code page, or a
  // line-drawing character ncurses puts in for the alternate set.
  void print_checked(char32_t ch) {
    if (cp437_code_for(ch) < 0 && !(ch >= 0x2500 && ch <= 0x25FF) && !(ch >= 0x2190 && ch <= 0x23FF) &&
        ch != 0xB0 && ch != 0xB1 && ch != 0xB7 && ch != 0x3C0 && ch != 0xA3 && ch != 0x2260 &&
        ch != 0x2264 && ch != 0x2265 && ch != 0x2603)
      fail("a character U+" + std::to_string(uint32_t(ch)) + " that no glyph draws");
    print(ch);
  }
};

struct Session {
  int terminal = -1;
  bool utf8 = false;
  int fd = -1;  // the memory file behind standard output
  VtModel model;
  char acs_to[128] = {};  // what the description's acsc sends for each alternate-set letter
};
Session session;

// Everything written to standard output since the last call.
std::string take_output() {
  std::fflush(stdout);
  std::string out;
  const off_t end = lseek(session.fd, 0, SEEK_CUR);
  if (end > 0) {
    out.resize(size_t(end));
    if (pread(session.fd, out.data(), out.size(), 0) != ssize_t(out.size()))
      finding("cannot read the output back");
  }
  if (ftruncate(session.fd, 0) != 0 || lseek(session.fd, 0, SEEK_SET) != 0)
    finding("cannot empty the output");
  return out;
}

void start_session(int terminal, bool utf8) {
  if (session.fd < 0) {
    session.fd = memfd_create("terminal_fuzz", 0);
    const int null_in = open("/dev/null", O_RDONLY);
    if (session.fd < 0 || null_in < 0) finding("cannot make the memory terminal");
    std::fflush(stdout);
    dup2(session.fd, STDOUT_FILENO);
    dup2(null_in, STDIN_FILENO);
    close(null_in);
  }
  // A fresh session for every input, so that an input plays the same on its own as in a run.
  tty_stop();
  take_output();
  setenv("TERM", terminals[terminal], 1);
  if (!std::setlocale(LC_ALL, utf8 ? "C.UTF-8" : "C")) finding("no C.UTF-8 locale");
  if (!tty_start()) finding(std::string("cannot start a session on ") + terminals[terminal]);
  session.terminal = terminal;
  session.utf8 = utf8;
  session.model = VtModel{};
  session.model.utf8 = utf8;
  session.model.autowrap_late = tigetflag(const_cast<char*>("xenl")) > 0;
  session.model.resize(LINES, COLS);
  // What the session sent to set the terminal up counts as well (the character sets, say).
  for (unsigned char b : take_output()) session.model.feed(b);
  std::memset(session.acs_to, 0, sizeof session.acs_to);
  const char* acsc = tigetstr(const_cast<char*>("acsc"));
  if (acsc && acsc != reinterpret_cast<const char*>(-1))
    for (size_t i = 0; acsc[i] && acsc[i + 1]; i += 2) session.acs_to[uint8_t(acsc[i]) & 0x7F] = acsc[i + 1];
}

ColourDepth depth_now() {
  if (!has_colors()) return ColourDepth::none;
  if (COLORS >= 256 && COLOR_PAIRS >= 256) return ColourDepth::c256;
  if (COLORS >= 16 && COLOR_PAIRS >= 136) return ColourDepth::c16;
  if (COLORS >= 8 && COLOR_PAIRS >= 64) return ColourDepth::c8;
  return ColourDepth::none;
}

// What cell (CODE, ATTR) must show: a character, and whether it is one of the alternate set
// (the character the description maps the glyph's letter to). A letter the description does
// not map must not be asked for: the glyph's ASCII character stands in.
Cell expected_cell(uint8_t code, uint8_t attr, int mode, bool blink_on, ColourDepth depth) {
  if (cell_style(mode, attr, blink_on, depth).blank) return Cell{' ', false};
  const Cp437Glyph& g = cp437_glyph(code);
  if (session.utf8 && wcwidth(wchar_t(g.unicode)) == 1) return Cell{g.unicode, false};
  const char drawn = g.acs ? session.acs_to[uint8_t(g.acs) & 0x7F] : 0;
  if (drawn >= 0x20 && drawn < 0x7F) return Cell{char32_t(drawn), true};
  return Cell{char32_t(g.ascii), false};
}

std::string describe(const Cell& c) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "U+%04X%s", unsigned(c.ch), c.alt ? " (alternate set)" : "");
  return buf;
}

// Checks the model screen against page 0.
void check_screen(const uint8_t* page, int mode, int cursor_col, int cursor_row, bool blink_on) {
  VtModel& m = session.model;
  const ColourDepth depth = depth_now();
  const int shown_rows = std::min(LINES, 25), shown_cols = std::min(COLS, 80);
  const int top = LINES > 25 ? (LINES - 25) / 2 : 0, left = COLS > 80 ? (COLS - 80) / 2 : 0;
  std::string diffs;
  int wrong = 0;
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.cols; ++c) {
      const int pr = r - top, pc = c - left;
      const bool inside = pr >= 0 && pr < shown_rows && pc >= 0 && pc < shown_cols;
      const Cell want = inside ? expected_cell(page[(pr * 80 + pc) * 2], page[(pr * 80 + pc) * 2 + 1],
                                               mode, blink_on, depth)
                               : Cell{' ', false};
      const Cell got = m.at(r, c);
      // ncurses may put Unicode line drawing in place of an alternate-set letter.
      const bool same = got == want ||
                        (want.alt && !got.alt && got.ch >= 0x80) ||
                        (!want.alt && want.ch == ' ' && got.ch == ' ');
      if (!same && ++wrong <= 8) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "\n  terminal %d,%d (page %d,%d code %02X attr %02X): want %s, got %s",
                      r, c, pr, pc, inside ? page[(pr * 80 + pc) * 2] : 0,
                      inside ? page[(pr * 80 + pc) * 2 + 1] : 0, describe(want).c_str(),
                      describe(got).c_str());
        diffs += buf;
      }
    }
  }
  if (wrong) m.fail(std::to_string(wrong) + " cells differ on " + terminals[session.terminal] +
                    (session.utf8 ? " (UTF-8)" : " (C)") + " mode " + std::to_string(mode) + diffs);
  const bool has_visibility = tigetstr(const_cast<char*>("civis")) != nullptr &&
                              tigetstr(const_cast<char*>("civis")) != reinterpret_cast<char*>(-1);
  const bool visible = cursor_row < shown_rows && cursor_col < shown_cols;
  if (visible && (m.row != top + cursor_row || m.col != left + cursor_col))
    m.fail("the cursor is at " + std::to_string(m.row) + "," + std::to_string(m.col) + ", not at " +
           std::to_string(top + cursor_row) + "," + std::to_string(left + cursor_col));
  if (has_visibility && visible != m.shows_cursor)
    m.fail(std::string("the cursor is ") + (m.shows_cursor ? "shown" : "hidden"));
}

void set_size(int rows, int cols) {
  resize_term(rows, cols);
  tty_relayout();
  session.model.resize(LINES, COLS);
}

// Reads byte I of the input, or 0 past its end.
struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool more() const { return at < size; }
  uint8_t next() { return at < size ? data[at++] : 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  Reader in{data, size};
  const int terminal = in.next() % terminal_count;
  const bool utf8 = (in.next() & 1) != 0;
  start_session(terminal, utf8);
  const int rows = 1 + in.next() % 72, cols = 1 + in.next() % 240;
  set_size(rows, cols);

  uint8_t page[4000];
  for (int i = 0; i < 2000; ++i) {
    page[2 * i] = ' ';
    page[2 * i + 1] = 0x07;
  }
  uint8_t cursor[2] = {0, 0};
  int mode = 3;
  while (in.more()) {
    const uint8_t op = in.next();
    if (op & 2) {
      const int r = 1 + in.next() % 72, c = 1 + in.next() % 240;
      set_size(r, c);
    }
    if (op & 4) mode = modes[in.next() % 5];
    cursor[0] = in.next();
    cursor[1] = in.next();
    const size_t offset = (in.next() | size_t(in.next()) << 8) % 4000;
    size_t length = in.next() | size_t(in.next()) << 8;
    length = std::min({length, size_t(4000) - offset, in.size - in.at});
    std::memcpy(page + offset, in.data + in.at, length);
    in.at += length;

    VideoView view;
    view.page0 = std::span<const uint8_t>(page, 4000);
    view.mode = mode;
    view.cursor = cursor;
    const bool blink_on = (op & 1) != 0;
    tty_present(view, blink_on);
    session.model.history.clear();
    const std::string out = take_output();
    // Nothing is drawn on a terminal one column wide (ncurses cannot fill its last cell).
    if (COLS < 2) {
      if (!out.empty()) finding("output on a terminal one column wide");
      continue;
    }
    for (unsigned char b : out) session.model.feed(b);
    check_screen(page, mode, cursor[0], cursor[1], blink_on);
  }
  return 0;
}
