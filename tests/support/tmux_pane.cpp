// tmux driven from the tests: a private server per pane, captures parsed into cells.
#include "support/tmux_pane.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "host/text_page.h"
#include "support/run_winshow.h"

namespace {
// Runs the shell command CMD and gives its standard output.
std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command to end, so successive tmux calls run in order. The exit status is
  // dropped, and a failure shows only as missing output.
  pclose(p);
  return out;
}

// A quote inside S closes the quoted run, adds an escaped quote and opens a new run: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Decodes one UTF-8 character of TEXT at I, moving I past it.
char32_t next_utf8(const std::string& text, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = b(i++);
  if (c < 0x80) return c;
  // The lead byte gives the count of bytes that follow and the mask for its own bits. E2h 98h BAh
  // has two more bytes and mask 0Fh: 2, then 98h, then 263Ah.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t v = c & (0x3F >> extra);
  for (int k = 0; k < extra && i < text.size(); ++k) v = (v << 6) | (b(i++) & 0x3F);
  return v;
}

// Changes PEN in place, so attributes that PARAMS does not name carry over from earlier sequences.
void apply_sgr(const std::string& params, TermCell& pen) {
  std::vector<int> p;
  std::string cur;
  // The added semicolon flushes the last number. An empty parameter counts as 0, so a bare ESC [ m
  // resets the pen.
  for (char c : params + ";") {
    if (c == ';' || c == ':') {
      p.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
      cur.clear();
    } else {
      cur += c;
    }
  }
  for (size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) pen = TermCell{};
    else if (n == 1) pen.bold = true;
    else if (n == 4) pen.underline = true;
    else if (n == 7) pen.reverse = true;
    else if (n == 22) pen.bold = false;
    else if (n == 24) pen.underline = false;
    else if (n == 27) pen.reverse = false;
    else if (n >= 30 && n <= 37) pen.fg = n - 30;
    else if (n >= 40 && n <= 47) pen.bg = n - 40;
    else if (n >= 90 && n <= 97) pen.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107) pen.bg = n - 100 + 8;
    else if (n == 39) pen.fg = -1;
    else if (n == 49) pen.bg = -1;
    else if ((n == 38 || n == 48) && i + 1 < p.size()) {
      // 38;5;19 sets the foreground to 19. The index then skips the 5 and the 19, which would
      // otherwise be read as attributes of their own.
      int& target = n == 38 ? pen.fg : pen.bg;
      if (p[i + 1] == 5 && i + 2 < p.size()) {
        target = p[i + 2];
        i += 2;
      } else if (p[i + 1] == 2 && i + 4 < p.size()) {
        target = -2;  // a direct colour: none of ours
        i += 4;
      }
    }
  }
}

// The 256-colour palette entries that the terminal host gives the 16 PC colours.
constexpr int palette[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// Gives the PC colour for a palette index, 19 being 1, or -1 for one not in the table. The default
// (-1), direct colours (-2) and the basic colours 0 to 15 all end as -1.
int pc_colour_of(int index) {
  for (int i = 0; i < 16; ++i)
    if (palette[i] == index) return i;
  return -1;
}

bool blank_glyph(char32_t ch) { return ch == U' ' || ch == U'\u00A0'; }
}  // namespace

// The grid starts out wholly unreported, and only cells that the capture reaches lose that mark.
// The pen lives across line ends, so a colour set on one line holds on the next until it is
// changed.
TermScreen parse_capture(const std::string& text, int rows, int cols) {
  TermScreen screen(size_t(rows), std::vector<TermCell>(size_t(cols), TermCell{}));
  TermCell pen;
  int r = 0, c = 0;
  for (size_t i = 0; i < text.size();) {
    const char ch = text[i];
    if (ch == '\033' && i + 1 < text.size() && text[i + 1] == '[') {
      // Looks for the final byte, 40h to 7Eh. Sequences ending in anything but m are skipped, and
      // one cut off by the end of the text ends the parse.
      size_t end = i + 2;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7E)) ++end;
      if (end < text.size() && text[end] == 'm') apply_sgr(text.substr(i + 2, end - i - 2), pen);
      i = end + 1;
      continue;
    }
    if (ch == '\n') {
      ++r;
      c = 0;
      ++i;
      continue;
    }
    char32_t g = next_utf8(text, i);
    // Characters outside the grid are still decoded and counted, just not stored. Each character
    // takes one column.
    if (r < rows && c < cols) {
      TermCell cell = pen;
      cell.ch = g;
      cell.unreported = false;
      screen[size_t(r)][size_t(c)] = cell;
    }
    ++c;
  }
  return screen;
}

bool TmuxPane::missing() { return std::system("command -v tmux >/dev/null 2>&1") != 0; }

TmuxPane::TmuxPane(int cols, int rows) : cols_(cols), rows_(rows) {
  const std::string dir = make_temp_dir();
  socket_ = dir + "/tmux.sock";
  write_file(dir + "/tmux.conf", "set -g status off\nset -g remain-on-exit off\n");
  const std::string shell =
      "env TERM=xterm-256color LC_ALL=C.UTF-8 PS1='PROMPT$ ' HISTFILE=/dev/null "
      "bash --norc --noprofile -i";
  // The shell command is quoted whole to reach new-session as one argument, with the quotes around
  // its prompt escaped by shell_quoted.
  tmux("-f " + shell_quoted(dir + "/tmux.conf") + " new-session -d -s t -x " + std::to_string(cols) +
       " -y " + std::to_string(rows) + " " + shell_quoted(shell));
  wait_for([&] { return text().find("PROMPT$") != std::string::npos; });
}

// Reaches only the server on this pane's own socket, so other tmux sessions live on.
TmuxPane::~TmuxPane() { tmux("kill-server"); }

std::string TmuxPane::tmux(const std::string& args) {
  return command_output("LC_ALL=C.UTF-8 tmux -u -S " + shell_quoted(socket_) + " " + args +
                        " 2>/dev/null");
}

void TmuxPane::run(const std::string& line) {
  // With -l the line is typed literally, so a word such as Enter or C-c is not taken for a key.
  // That is why the real Enter needs a call of its own.
  tmux("send-keys -t t -l " + shell_quoted(line));
  tmux("send-keys -t t Enter");
}

// NAMES goes to the shell unquoted so that "Escape x" splits into two keys; the caller must quote
// characters special to the shell.
void TmuxPane::keys(const std::string& names) { tmux("send-keys -t t " + names); }

TermScreen TmuxPane::screen() {
  // -N keeps trailing spaces, whose background colours matter to the comparison.
  return parse_capture(tmux("capture-pane -t t -e -p -N"), rows_, cols_);
}

std::string TmuxPane::text() { return tmux("capture-pane -t t -p"); }

std::string TmuxPane::escaped_text() { return tmux("capture-pane -t t -e -p"); }

void TmuxPane::paste(const std::string& text) {
  // The -- keeps text that begins with a dash from being read as an option.
  tmux("set-buffer -- " + shell_quoted(text));
  tmux("paste-buffer -p -t t");
}

std::string TmuxPane::format(const std::string& fmt) {
  std::string v = tmux("display-message -t t -p " + shell_quoted(fmt));
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

void TmuxPane::resize(int cols, int rows) {
  tmux("resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  // screen() sizes its grid from these, so they must follow the window.
  cols_ = cols;
  rows_ = rows;
}

int TmuxPane::foreground_pid() {
  const std::string shell = format("#{pane_pid}");
  // Linux lists the shell's direct children here, and the first is taken. With none, the read
  // fails and pid stays 0.
  std::ifstream in("/proc/" + shell + "/task/" + shell + "/children");
  int pid = 0;
  in >> pid;
  return pid;
}

bool TmuxPane::wait_for(const std::function<bool()>& predicate, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // The predicate is tried before the clock is looked at, so it runs at least once even with a
    // time of zero.
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool TmuxPane::wait_for_text(const std::string& text, double seconds) {
  return wait_for([&] { return this->text().find(text) != std::string::npos; }, seconds);
}

const std::vector<char32_t>& showdump_glyphs() {
  // The code page written out here on its own, code 00h to FFh (00h is shown as a blank), so that
  // the program's table is compared with something it did not make.
  static const char code_page[] =
      " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
      " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
      "`abcdefghijklmnopqrstuvwxyz{|}~⌂"
      "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
      "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
      "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";
  // The position in this list is the PC code, so the literal must keep its order and its full 256
  // characters.
  static const std::vector<char32_t> glyphs = [] {
    std::vector<char32_t> g;
    const std::string text = code_page;
    for (size_t i = 0; i < text.size();) g.push_back(next_utf8(text, i));
    return g;
  }();
  return glyphs;
}

Page page_from_terminal(const TermScreen& screen, const Page& expected, int top, int left) {
  static const std::map<char32_t, int> code_of = [] {
    std::map<char32_t, int> m;
    const auto& g = showdump_glyphs();
    for (int code = 255; code >= 0; --code) m[g[size_t(code)]] = code;
    // Codes 00h and 20h share the blank glyph, and the downward loop leaves 00h in the map; this
    // puts 20h back.
    m[U' '] = 0x20;
    return m;
  }();
  Page page = expected;
  for (int r = 0; r < text_page::rows; ++r) {
    for (int c = 0; c < text_page::columns; ++c) {
      const int tr = top + r, tc = left + c;
      if (tr < 0 || tc < 0 || tr >= int(screen.size()) || tc >= int(screen[0].size())) continue;
      const TermCell& cell = screen[size_t(tr)][size_t(tc)];
      const size_t i = size_t(r * text_page::row_bytes + c * 2);
      const uint8_t want_code = expected[i], want_attr = expected[i + 1];
      if (cell.unreported) {
        // All that is known of it is that it is blank.
        const bool blank = want_code == 0 || want_code == 0x20 || want_code == 0xFF;
        // Where a visible character was wanted the question mark makes the cell differ. The
        // attribute stays as expected, its colour being unknown.
        page[i] = blank ? want_code : uint8_t('?');
        continue;
      }
      auto it = code_of.find(cell.ch);
      int code = it == code_of.end() ? '?' : it->second;
      // A blank is a blank, whichever of the PC's blank codes made it.
      if (blank_glyph(cell.ch) && (want_code == 0 || want_code == 0x20 || want_code == 0xFF))
        code = want_code;
      int fg = pc_colour_of(cell.fg), bg = pc_colour_of(cell.bg);
      // The foreground of a blank cannot be seen, and terminals do not keep it.
      if (blank_glyph(cell.ch)) fg = want_attr & 0x0F;
      int attr;
      if (fg < 0 || bg < 0 || bg > 7) {
        attr = want_attr ^ 0x7F;  // a colour outside the palette: certainly not what was wanted
      } else {
        // Background 19 and foreground 227 are colours 1 and 14, which gives 1Eh.
        attr = (bg << 4) | fg;
        if (want_attr & 0x80) {
          // TermCell has no blink flag, so the bit is taken from the expected attribute.
          attr |= 0x80;
          // In the off phase the glyph has the background's colour. With 9Eh wanted and both
          // colours read as 1, 91h becomes 9Eh.
          if (fg == bg) attr = (attr & 0xF0) | (want_attr & 0x0F);  // the blink's off phase
        }
      }
      page[i] = uint8_t(code);
      page[i + 1] = uint8_t(attr);
    }
  }
  return page;
}

std::string wait_for_file(const std::string& path, double seconds) {
  std::string content;
  TmuxPane::wait_for(
      [&] {
        // The newline at the end marks the file as fully written. After a timeout the caller gets
        // whatever was read last.
        content = read_file(path);
        return !content.empty() && content.back() == '\n';
      },
      seconds);
  return content;
}

::testing::AssertionResult pane_shows(TmuxPane& pane, const Page& expected, int top, int left) {
  // Keeps the last page polled, so after a timeout the report shows the very screen that failed to
  // match.
  Page seen;
  TmuxPane::wait_for([&] {
    seen = page_from_terminal(pane.screen(), expected, top, left);
    return seen == expected;
  });
  return same_screen(expected, seen);
}
