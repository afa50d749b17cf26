// What the fuzz targets check of what winshow makes, beyond "no crash": text that may reach a
// terminal, and recordings that must be whole.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace oracle {

// True when TEXT could reach a terminal as it is: printable ASCII and valid UTF-8 of printable
// characters (no C0 control, DEL, C1 control, stray byte or cut sequence); line feeds only when
// LINES is set.
inline bool terminal_safe(std::string_view text, bool lines = false) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7F) || (lines && c == '\n')) {
      ++i;
      continue;
    }
    if (c < 0xC2 || c > 0xF4) return false;
    const size_t n = c <= 0xDF ? 2 : c <= 0xEF ? 3 : 4;
    if (i + n > text.size()) return false;
    uint32_t cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    const uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F) return false;
    i += n;
  }
  return true;
}

// What is wrong with the asciicast v2 TEXT, or "" when it is whole: the 80x25 header, then one
// [time, "o", "data"] event a line, at times that never go back, the last line ended.
inline std::string cast_problem(const std::string& text) {
  if (text.rfind("{\"version\": 2, \"width\": 80, \"height\": 25", 0) != 0) return "no header";
  if (text.back() != '\n') return "cut short";
  double last = 0;
  size_t at = text.find('\n') + 1;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.size() < 10 || line.front() != '[' || line.compare(line.size() - 2, 2, "\"]") != 0 ||
        line.find(", \"o\", \"") == std::string::npos)
      return "an event that is not one: " + line.substr(0, 80);
    for (unsigned char c : line)
      if (c < 0x20) return "a raw control byte in an event";
    const double t = std::strtod(line.c_str() + 1, nullptr);
    if (t < last) return "an event before the one before it";
    last = t;
    at = end + 1;
  }
  return "";
}

}  // namespace oracle
