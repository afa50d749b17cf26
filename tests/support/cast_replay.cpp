// A small reader of asciicast lines, and asciinema cat in tmux.
#include "support/cast_replay.h"

#include <cstdlib>
#include <sstream>

#include "host/tables/cp437.h"
#include "host/tables/terminal_style.h"
#include "support/run_winshow.h"

namespace {
// Reads the JSON string starting at the quote at I; false when it is malformed or holds a raw
// control character.
bool json_string(const std::string& s, size_t& i, std::string& out) {
  if (i >= s.size() || s[i] != '"') return false;
  for (++i; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      ++i;
      return true;
    }
    if (c < 0x20) return false;
    if (c != '\\') {
      out += char(c);
      continue;
    }
    if (++i >= s.size()) return false;
    switch (s[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        if (i + 4 >= s.size()) return false;
        append_utf8(out, char32_t(std::strtoul(s.substr(i + 1, 4).c_str(), nullptr, 16)));
        // Stops on the last digit; the loop's own ++i then steps past it.
        i += 4;
        break;
      }
      default: return false;
    }
  }
  // The text ended before a closing quote.
  return false;
}

// Searches for the key in quotes with its colon, and reads the number after it; the 3 skips the
// two quotes and the colon. A key that is absent gives -1.
long long header_number(const std::string& header, const std::string& key) {
  const size_t at = header.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::strtoll(header.c_str() + at + key.size() + 3, nullptr, 10);
}

// Codes that show no ink. A terminal may report such a cell as a plain or a no-break space, so
// these are compared by blank_char and not by glyph.
bool blank_code(uint8_t code) { return code == 0 || code == 0x20 || code == 0xFF; }
bool blank_char(char32_t ch) { return ch == U' ' || ch == U'\u00A0'; }
}  // namespace

// Stops at the first bad line with the error set; the events read before it stay in the result.
ParsedCast parse_cast(const std::string& cast) {
  ParsedCast p;
  std::istringstream in(cast);
  std::string line;
  if (!std::getline(in, line) || line.empty() || line[0] != '{' || line.back() != '}') {
    p.error = "no header object";
    return p;
  }
  p.header = line;
  p.version = int(header_number(line, "version"));
  p.width = int(header_number(line, "width"));
  p.height = int(header_number(line, "height"));
  p.timestamp = header_number(line, "timestamp");
  int number = 1;
  uint64_t last = 0;
  while (std::getline(in, line)) {
    ++number;
    CastEvent e;
    e.line = line;
    // [SECONDS.MICROS, "o", "TEXT"]
    size_t i = 0;
    const size_t comma = line.find(',');
    bool ok = line.size() > 2 && line[0] == '[' && line.back() == ']' && comma != std::string::npos;
    if (ok) {
      const std::string stamp = line.substr(1, comma - 1);
      const size_t dot = stamp.find('.');
      // Exactly six decimals are required, because they are read below as whole microseconds:
      // "1.250000" gives 1 * 1000000 + 250000 = 1250000.
      ok = dot != std::string::npos && stamp.size() - dot - 1 == 6;
      if (ok) e.us = std::strtoull(stamp.c_str(), nullptr, 10) * 1000000 +
                     std::strtoull(stamp.c_str() + dot + 1, nullptr, 10);
      i = comma + 1;
      while (i < line.size() && line[i] == ' ') ++i;
      ok = ok && json_string(line, i, e.kind) && i < line.size() && line[i] == ',';
      ++i;
      while (i < line.size() && line[i] == ' ') ++i;
      // The string must end right before the last character, which is already known to be ']'.
      ok = ok && json_string(line, i, e.data) && i + 1 == line.size();
    }
    if (!ok) {
      p.error = "line " + std::to_string(number) + " is not an event: " + line.substr(0, 80);
      return p;
    }
    // Events with equal times are accepted.
    if (e.us < last) {
      p.error = "line " + std::to_string(number) + " goes back in time";
      return p;
    }
    last = e.us;
    p.events.push_back(std::move(e));
  }
  return p;
}

bool replay_tools_present() {
  return !TmuxPane::missing() && std::system("command -v asciinema >/dev/null 2>&1") == 0;
}

// The shell loop runs on in the pane, taking one path per line. It writes the player's exit status
// beside the cast, which is how replay_until learns that a play has ended.
CastPlayer::CastPlayer() : pane_(std::make_unique<TmuxPane>(80, 25)), dir_(make_temp_dir()) {
  // The shell reads the casts' names without echoing them and plays each one.
  pane_->run("stty -echo; while read -r f; do asciinema cat \"$f\"; echo $? > \"$f.status\"; done");
}

std::string CastPlayer::replay_until(const ParsedCast& cast, uint64_t us, const Page& want,
                                     int mode) {
  std::string text = cast.header + "\n";
  // Times never decrease in a parsed cast, so this keeps a leading part of the events, including
  // those at exactly US.
  for (const CastEvent& e : cast.events)
    if (e.us <= us) text += e.line + "\n";
  // A new name for each play, so the status file of an earlier one cannot be taken for this one's.
  const std::string path = dir_ + "/play" + std::to_string(++plays_) + ".cast";
  write_file(path, text);
  pane_->run(path);
  // The pane is read only after the status has appeared; sooner, it could show a half-played cast.
  const std::string status = wait_for_file(path + ".status", 20.0);
  if (status != "0\n") return "asciinema cat did not end well: status '" + status + "'";
  return terminal_differences(pane_->screen(), want, mode);
}

std::string terminal_differences(const TermScreen& screen, const Page& want, int mode) {
  if (screen.size() < 25 || screen[0].size() < 80) return "the pane is smaller than 80x25";
  // 80 * 25 cells of two bytes make 4000; the indexing below relies on this size and on the
  // pane's.
  if (want.size() != 4000) return "no page to compare with";
  const std::vector<char32_t>& glyphs = showdump_glyphs();
  std::ostringstream out;
  int bad = 0;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const uint8_t code = want[size_t(r * 160 + c * 2)], attr = want[size_t(r * 160 + c * 2 + 1)];
      const TermCell& t = screen[size_t(r)][size_t(c)];
      bool ok = false;
      std::string wanted;
      // A blinking cell passes if it matches either phase; the second is tried only for attributes
      // that blink.
      for (bool phase : {true, false}) {
        if (!phase && !attr_blinks(attr)) continue;
        const CellStyle st = cell_style(mode, attr, phase, ColourDepth::c256);
        const bool blank = blank_code(code);
        const bool glyph_ok = blank ? blank_char(t.ch) : t.ch == glyphs[code];
        // The foreground of a blank cell cannot be seen, so only its background must match.
        const bool colours_ok = t.bg == st.bg && (blank || t.fg == st.fg);
        const bool style_ok = t.underline == st.underline && !t.bold && !t.reverse;
        if (!t.unreported && glyph_ok && colours_ok && style_ok) ok = true;
        // The message names the colours of the first phase only.
        if (wanted.empty())
          wanted = "fg " + std::to_string(st.fg) + " bg " + std::to_string(st.bg) +
                   (st.underline ? " underlined" : "");
      }
      if (ok) continue;
      // Every bad cell is counted, but only the first 20 are described.
      if (++bad <= 20) {
        std::string ch;
        append_utf8(ch, t.ch);
        std::string wch;
        append_utf8(wch, glyphs[code]);
        out << "\n  cell " << r << "," << c << ": '" << ch << "' fg " << t.fg << " bg " << t.bg
            << (t.underline ? " underlined" : "") << (t.unreported ? " (unreported)" : "")
            << ", wanted '" << wch << "' (code " << int(code) << ", attr " << int(attr) << ") "
            << wanted;
      }
    }
  if (bad == 0) return "";
  return std::to_string(bad) + " cells differ:" + out.str();
}
