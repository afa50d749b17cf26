// The asciicast encoder: the screen's changes as terminal output, one JSON line per event.
#include "host/outputs/cast_output.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/tables/cp437.h"
#include "host/tables/terminal_style.h"
#include "host/text_page.h"

namespace {
void put_number(int n, std::string& out) { out += std::to_string(n); }

// Cursor addressing to ROW, COL (from 0).
void put_move(int row, int col, std::string& out) {
  out += "\x1b[";
  put_number(row + 1, out);
  out += ';';
  put_number(col + 1, out);
  out += 'H';
}
}  // namespace

void json_escape(const std::string& text, std::string& out) {
  static const char* hex = "0123456789abcdef";
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
}

CastOutput::~CastOutput() {
  if (file_) {
    std::fclose(file_);
    whole_.descriptor_closed();
  }
  whole_.abandon();
}

void CastOutput::trouble(const std::string& reason) {
  report(path_, reason);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  whole_.descriptor_closed();
  whole_.abandon();
}

bool CastOutput::open(std::string& error) {
  // "-" is standard output, through a descriptor of its own (what the show itself would write
  // there goes elsewhere; see HeadlessConfig::stdout_taken); any other name is a file of its
  // folder, written under a temporary name, never through a link.
  std::string reason;
  if (!whole_.begin_path(folder_, path_, reason)) {
    error = cannot_write(path_, reason);
    return false;
  }
  file_ = fdopen(whole_.fd(), "wb");
  if (!file_) {
    error = cannot_write(path_, std::strerror(errno));
    whole_.abandon();
    return false;
  }
  // A build that must give the same bytes every time names its time, as reproducible builds do.
  if (timestamp_ == 0) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long named = epoch && *epoch ? std::strtoll(epoch, &end, 10) : 0;
    timestamp_ = end && *end == '\0' && named > 0 ? named : static_cast<long long>(std::time(nullptr));
  }
  std::string title;
  if (!title_.empty()) {
    title = ", \"title\": \"";
    json_escape(title_, title);
    title += "\"";
  }
  std::fprintf(file_,
               "{\"version\": 2, \"width\": %d, \"height\": %d, \"timestamp\": %lld%s, "
               "\"env\": {\"TERM\": \"xterm-256color\"}}\n",
               text_page::columns, text_page::rows, timestamp_, title.c_str());
  return true;
}

void CastOutput::flush() {
  if (!file_) return;
  errno = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_))
    trouble(errno ? std::strerror(errno) : "write error");
}

void CastOutput::show(uint64_t show_us, const ScreenState& s) {
  if (!file_) return;
  text_.clear();
  const bool first = !cursor_known_;
  if (first) text_ += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";  // plain pen, no cursor, a clear screen
  if (first) pen_known_ = false;
  int at_row = -1, at_col = -1;  // where the terminal's cursor is after the text so far
  // Every cell is as shown_ has it once an event is written, so only the cells whose bytes
  // changed since then can need drawing, unless the mode changed, or the blink phase did for
  // a cell that blinks.
  const bool same_mode = !first && s.mode == styled_mode_;
  const bool same_phase = same_mode && s.blink_on == styled_blink_on_;
  for (int row = 0; row < text_page::rows; ++row) {
    const uint8_t* bytes = &s.page[size_t(row * text_page::row_bytes)];
    if (same_phase &&
        std::memcmp(bytes, &styled_page_[size_t(row * text_page::row_bytes)], text_page::row_bytes) == 0)
      continue;
    for (int col = 0; col < text_page::columns; ++col) {
      const int i = row * text_page::columns + col;
      const uint8_t code = s.page[2 * i], attr = s.page[2 * i + 1];
      if (same_mode && code == styled_page_[size_t(2 * i)] && attr == styled_page_[size_t(2 * i + 1)] &&
          (same_phase || !attr_blinks(attr)))
        continue;
      const CellStyle st = cell_style(s.mode, attr, s.blink_on, ColourDepth::c256);
      Shown cell;
      cell.ch = cp437_glyph(code).unicode;
      cell.fg = short(st.fg);
      cell.bg = short(st.bg);
      cell.underline = st.underline;
      if (cell == shown_[size_t(i)]) continue;
      shown_[size_t(i)] = cell;
      if (at_row != row || at_col != col) {
        // A short gap of cells in the pen's style is cheaper to write again than to jump.
        bool fill = at_row == row && col - at_col <= 3 && pen_known_;
        for (int k = at_col; fill && k < col; ++k) fill = same_style(shown_[size_t(row * text_page::columns + k)]);
        for (int k = at_col; fill && k < col; ++k) append_utf8(text_, shown_[size_t(row * text_page::columns + k)].ch);
        if (!fill) put_move(row, col, text_);
      }
      if (!same_style(cell)) put_pen(cell);
      append_utf8(text_, cell.ch);
      at_row = row;
      at_col = col + 1;  // after the last column the terminal waits to wrap: always move again
      if (at_col == text_page::columns) at_row = -1;
    }
  }
  std::memcpy(styled_page_.data(), &s.page[0], styled_page_.size());
  styled_mode_ = s.mode;
  styled_blink_on_ = s.blink_on;
  const bool drew = !text_.empty();
  if (drew || first || !(s.cursor == cursor_)) {
    if (s.cursor.shown) {
      if (drew || first || !(s.cursor == cursor_) || !cursor_.shown)
        put_move(s.cursor.row, s.cursor.col, text_);
      if (first || !cursor_.shown) text_ += "\x1b[?25h";
    } else if (!first && cursor_.shown) {
      text_ += "\x1b[?25l";
    }
  }
  cursor_ = s.cursor;
  cursor_known_ = true;
  if (text_.empty()) return;
  line_.clear();
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "[%llu.%06llu, \"o\", \"",
                static_cast<unsigned long long>(show_us / 1000000),
                static_cast<unsigned long long>(show_us % 1000000));
  line_ += stamp;
  json_escape(text_, line_);
  line_ += "\"]\n";
  errno = 0;
  if (std::fwrite(line_.data(), 1, line_.size(), file_) != line_.size())
    trouble(errno ? std::strerror(errno) : "write error");
}

bool CastOutput::same_style(const Shown& cell) const {
  return pen_known_ && pen_.fg == cell.fg && pen_.bg == cell.bg && pen_.underline == cell.underline;
}

void CastOutput::put_pen(const Shown& cell) {
  // From a pen of unknown colours, all of it; else only what changes.
  std::string sgr;
  const auto part = [&](const std::string& p) { sgr += (sgr.empty() ? "" : ";") + p; };
  if (!pen_known_) part(cell.underline ? "0;4" : "0");
  else if (cell.underline != pen_.underline) part(cell.underline ? "4" : "24");
  if (!pen_known_ || cell.fg != pen_.fg) part("38;5;" + std::to_string(cell.fg));
  if (!pen_known_ || cell.bg != pen_.bg) part("48;5;" + std::to_string(cell.bg));
  text_ += "\x1b[" + sgr + "m";
  pen_ = cell;
  pen_known_ = true;
}

void CastOutput::pause(int, uint64_t) { flush(); }

void CastOutput::end(int, uint64_t) {
  flush();
  if (!file_) return;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  whole_.descriptor_closed();
  std::string reason;
  if (closed != 0) trouble(std::strerror(errno));
  else if (!whole_.commit(reason)) report(path_, reason);
}
