// The one table of the PC character set: Unicode, VT100 line drawing and ASCII for each code.
#include "host/tables/cp437.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr Cp437Glyph control_range[32] = {
    {U' ', ' ', 0},     {U'☺', 'o', 0},   {U'☻', 'o', 0},   {U'♥', '*', 0},
    {U'♦', '*', '`'},   {U'♣', '*', 0},   {U'♠', '*', 0},   {U'•', '.', '~'},
    {U'◘', '#', 0},     {U'○', 'o', 0},   {U'◙', '#', 0},   {U'♂', 'm', 0},
    {U'♀', 'f', 0},     {U'♪', 'd', 0},   {U'♫', 'd', 0},   {U'☼', '*', 0},
    {U'►', '>', 0},     {U'◄', '<', 0},   {U'↕', '|', 0},   {U'‼', '!', 0},
    {U'¶', 'P', 0},     {U'§', 'S', 0},   {U'▬', '_', 0},   {U'↨', '|', 0},
    {U'↑', '^', '-'},   {U'↓', 'v', '.'}, {U'→', '>', '+'}, {U'←', '<', ','},
    {U'∟', 'L', 0},     {U'↔', '-', 0},   {U'▲', '^', 0},   {U'▼', 'v', 0},
};

constexpr Cp437Glyph upper_half[128] = {
    // 80h..8Fh
    {U'Ç', 'C', 0}, {U'ü', 'u', 0}, {U'é', 'e', 0}, {U'â', 'a', 0},
    {U'ä', 'a', 0}, {U'à', 'a', 0}, {U'å', 'a', 0}, {U'ç', 'c', 0},
    {U'ê', 'e', 0}, {U'ë', 'e', 0}, {U'è', 'e', 0}, {U'ï', 'i', 0},
    {U'î', 'i', 0}, {U'ì', 'i', 0}, {U'Ä', 'A', 0}, {U'Å', 'A', 0},
    // 90h..9Fh
    {U'É', 'E', 0}, {U'æ', 'a', 0}, {U'Æ', 'A', 0}, {U'ô', 'o', 0},
    {U'ö', 'o', 0}, {U'ò', 'o', 0}, {U'û', 'u', 0}, {U'ù', 'u', 0},
    {U'ÿ', 'y', 0}, {U'Ö', 'O', 0}, {U'Ü', 'U', 0}, {U'¢', 'c', 0},
    {U'£', 'L', '}'}, {U'¥', 'Y', 0}, {U'₧', 'P', 0}, {U'ƒ', 'f', 0},
    // A0h..AFh
    {U'á', 'a', 0}, {U'í', 'i', 0}, {U'ó', 'o', 0}, {U'ú', 'u', 0},
    {U'ñ', 'n', 0}, {U'Ñ', 'N', 0}, {U'ª', 'a', 0}, {U'º', 'o', 0},
    {U'¿', '?', 0}, {U'⌐', '-', 0}, {U'¬', '-', 0}, {U'½', '%', 0},
    {U'¼', '%', 0}, {U'¡', '!', 0}, {U'«', '<', 0}, {U'»', '>', 0},
    // B0h..BFh: shades and the first box-drawing characters
    {U'░', '#', 'a'}, {U'▒', '#', 'a'}, {U'▓', '#', 'a'}, {U'│', '|', 'x'},
    {U'┤', '+', 'u'}, {U'╡', '+', 'u'}, {U'╢', '+', 'u'}, {U'╖', '+', 'k'},
    {U'╕', '+', 'k'}, {U'╣', '+', 'u'}, {U'║', '|', 'x'}, {U'╗', '+', 'k'},
    {U'╝', '+', 'j'}, {U'╜', '+', 'j'}, {U'╛', '+', 'j'}, {U'┐', '+', 'k'},
    // C0h..CFh
    {U'└', '+', 'm'}, {U'┴', '+', 'v'}, {U'┬', '+', 'w'}, {U'├', '+', 't'},
    {U'─', '-', 'q'}, {U'┼', '+', 'n'}, {U'╞', '+', 't'}, {U'╟', '+', 't'},
    {U'╚', '+', 'm'}, {U'╔', '+', 'l'}, {U'╩', '+', 'v'}, {U'╦', '+', 'w'},
    {U'╠', '+', 't'}, {U'═', '=', 'q'}, {U'╬', '+', 'n'}, {U'╧', '+', 'v'},
    // D0h..DFh
    {U'╨', '+', 'v'}, {U'╤', '+', 'w'}, {U'╥', '+', 'w'}, {U'╙', '+', 'm'},
    {U'╘', '+', 'm'}, {U'╒', '+', 'l'}, {U'╓', '+', 'l'}, {U'╫', '+', 'n'},
    {U'╪', '+', 'n'}, {U'┘', '+', 'j'}, {U'┌', '+', 'l'}, {U'█', '#', '0'},
    {U'▄', '_', 0},   {U'▌', '#', 0},   {U'▐', '#', 0},   {U'▀', '"', 0},
    // E0h..EFh
    {U'α', 'a', 0}, {U'ß', 'B', 0}, {U'Γ', 'G', 0}, {U'π', 'p', '{'},
    {U'Σ', 'S', 0}, {U'σ', 's', 0}, {U'µ', 'u', 0}, {U'τ', 't', 0},
    {U'Φ', 'F', 0}, {U'Θ', 'O', 0}, {U'Ω', 'O', 0}, {U'δ', 'd', 0},
    {U'∞', '8', 0}, {U'φ', 'o', 0}, {U'ε', 'e', 0}, {U'∩', 'n', 0},
    // F0h..FFh
    {U'≡', '=', 0},   {U'±', '+', 'g'}, {U'≥', '>', 'z'}, {U'≤', '<', 'y'},
    {U'⌠', '(', 0},   {U'⌡', ')', 0},   {U'÷', '/', 0},   {U'≈', '~', 0},
    {U'°', 'o', 'f'}, {U'∙', '.', '~'}, {U'·', '.', '~'}, {U'√', 'v', 0},
    {U'ⁿ', 'n', 0},   {U'²', '2', 0},   {U'■', '#', 0},   {U'\u00A0', ' ', 0},
};

// The whole table, built once: the control range, ASCII, the house at 7Fh, the upper half.
struct Table {
  Cp437Glyph glyphs[256];
  constexpr Table() : glyphs() {
    for (int i = 0; i < 32; ++i) glyphs[i] = control_range[i];
    for (int i = 32; i < 127; ++i) glyphs[i] = Cp437Glyph{char32_t(i), char(i), 0};
    glyphs[127] = Cp437Glyph{U'⌂', '^', 0};
    for (int i = 0; i < 128; ++i) glyphs[128 + i] = upper_half[i];
  }
};
constexpr Table table;
}  // namespace

const Cp437Glyph& cp437_glyph(uint8_t code) { return table.glyphs[code]; }

namespace {
// The codes 1..255 by their characters (the lowest code first where two share one), for looking
// a character up in a few steps.
struct ByCharacter {
  struct Entry {
    char32_t unicode;
    uint8_t code;
  };
  Entry entries[255];
  constexpr ByCharacter() : entries() {
    for (int i = 1; i < 256; ++i) entries[i - 1] = Entry{table.glyphs[i].unicode, uint8_t(i)};
    std::sort(std::begin(entries), std::end(entries), [](const Entry& a, const Entry& b) {
      return a.unicode != b.unicode ? a.unicode < b.unicode : a.code < b.code;
    });
  }
};
constexpr ByCharacter by_character;
}  // namespace

int cp437_code_for(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return int(ch);
  const auto* end = std::end(by_character.entries);
  const auto* at = std::lower_bound(std::begin(by_character.entries), end, ch,
                                    [](const ByCharacter::Entry& e, char32_t c) { return e.unicode < c; });
  return at != end && at->unicode == ch ? at->code : -1;
}

namespace {
// The codes that are a show file's structure and so stay control characters in UTF-8.
bool structure_code(uint8_t code) { return code == 0x00 || code == 0x0A || code == 0x0D || code == 0x1A; }


// Decodes the UTF-8 sequence at TEXT[AT]: its length, with the character in CH, or 0 when the
// bytes there are not a valid sequence (stray continuation bytes, overlong forms, surrogates,
// beyond U+10FFFF, cut short).
size_t decode_utf8(std::span<const uint8_t> text, size_t at, char32_t& ch) {
  const uint8_t b = text[at];
  if (b < 0x80) {
    ch = b;
    return 1;
  }
  size_t length;
  char32_t min;
  if (b >= 0xC2 && b <= 0xDF) length = 2, min = 0x80, ch = b & 0x1F;
  else if (b >= 0xE0 && b <= 0xEF) length = 3, min = 0x800, ch = b & 0x0F;
  else if (b >= 0xF0 && b <= 0xF4) length = 4, min = 0x10000, ch = b & 0x07;
  else return 0;
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const uint8_t c = text[at + i];
    if ((c & 0xC0) != 0x80) return 0;
    ch = ch << 6 | (c & 0x3F);
  }
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return 0;
  return length;
}

// A character replaced by '?' on its way to CP437: why, and the character (or the byte).
struct Replaced {
  bool any = false;
  Utf8Problem problem = Utf8Problem::not_utf8;
  char32_t ch = 0;
};

// Converts the UTF-8 character at TEXT[AT] to its CP437 code and moves AT past it; a byte that
// is not UTF-8, a character CP437 does not have, or the glyph of a structure code becomes '?',
// with why in REPLACED.
uint8_t next_cp437_code(std::span<const uint8_t> text, size_t& at, Replaced& replaced) {
  char32_t ch = 0;
  const size_t length = decode_utf8(text, at, ch);
  replaced.any = false;
  if (length == 0) {
    replaced = {true, Utf8Problem::not_utf8, text[at]};
    at += 1;
    return '?';
  }
  at += length;
  const int code = ch < 0x20 || ch == 0x7F ? int(ch) : cp437_code_for(ch);
  if (code < 0) {
    replaced = {true, Utf8Problem::no_cp437_form, ch};
    return '?';
  }
  if (ch >= 0x20 && structure_code(uint8_t(code))) {
    replaced = {true, Utf8Problem::structure_code, ch};
    return '?';
  }
  return uint8_t(code);
}
}  // namespace

std::string cp437_to_utf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) append_utf8(out, structure_code(b) ? char32_t(b) : table.glyphs[b].unicode);
  return out;
}

Cp437FromUtf8 utf8_to_cp437(std::span<const uint8_t> text) {
  Cp437FromUtf8 result;
  result.bytes.reserve(text.size());
  size_t at = 0;
  if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) at = 3;
  int line = 1;
  Replaced replaced;
  while (at < text.size()) {
    const uint8_t code = next_cp437_code(text, at, replaced);
    if (replaced.any) result.replacements.push_back({line, replaced.problem, replaced.ch});
    result.bytes.push_back(code);
    if (code == '\n') ++line;
  }
  return result;
}

int utf8_multibyte_line(std::span<const uint8_t> bytes) {
  int line = 1, first = 0;
  for (size_t at = 0; at < bytes.size();) {
    char32_t ch = 0;
    const size_t length = decode_utf8(bytes, at, ch);
    if (length == 0) return 0;
    if (length > 1 && first == 0) first = line;
    if (ch == '\n') ++line;
    at += length;
  }
  return first;
}

void append_utf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += char(ch);
  } else if (ch < 0x800) {
    out += char(0xC0 | ch >> 6);
    out += char(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += char(0xE0 | ch >> 12);
    out += char(0x80 | (ch >> 6 & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  } else {
    out += char(0xF0 | ch >> 18);
    out += char(0x80 | (ch >> 12 & 0x3F));
    out += char(0x80 | (ch >> 6 & 0x3F));
    out += char(0x80 | (ch & 0x3F));
  }
}

namespace {
// Where the bytes of TEXT from AT on could still become one valid sequence with bytes yet to
// come: a lead byte whose sequence runs past the end, followed only by continuation bytes.
bool cut_short(std::span<const uint8_t> text, size_t at) {
  const uint8_t b = text[at];
  size_t length = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (length == 0 || at + length <= text.size()) return false;
  for (size_t i = at + 1; i < text.size(); ++i)
    if ((text[i] & 0xC0) != 0x80) return false;
  return true;
}
}  // namespace

void Utf8ToCp437Stream::replaced(Utf8Problem problem, char32_t ch) {
  if (first_.size() < kept_replacements) first_.push_back({line_, problem, ch});
  ++count_;
  if (problem == Utf8Problem::not_utf8) any_not_utf8_ = true;
}

void Utf8ToCp437Stream::convert(bool final, std::vector<uint8_t>& out) {
  const std::span<const uint8_t> text(held_);
  size_t at = 0;
  if (at_start_) {
    if (!final && text.size() < 3) {
      const bool could_be_mark = (text.empty() || text[0] == 0xEF) &&
                                 (text.size() < 2 || text[1] == 0xBB);
      if (could_be_mark) return;  // too little yet to tell a byte-order mark
    }
    if (text.size() >= 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) at = 3;
    at_start_ = false;
  }
  Replaced r;
  while (at < text.size()) {
    if (!final && cut_short(text, at)) break;
    const uint8_t code = next_cp437_code(text, at, r);
    if (r.any) replaced(r.problem, r.ch);
    out.push_back(code);
    if (code == '\n') ++line_;
  }
  held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(at));
}

void Utf8ToCp437Stream::take(std::span<const uint8_t> piece, std::vector<uint8_t>& out) {
  held_.insert(held_.end(), piece.begin(), piece.end());
  convert(false, out);
}

void Utf8ToCp437Stream::end(std::vector<uint8_t>& out) { convert(true, out); }

void Utf8MultibyteSniffer::scan(bool final) {
  const std::span<const uint8_t> text(held_);
  size_t at = 0;
  while (valid_ && at < text.size()) {
    if (!final && cut_short(text, at)) break;
    char32_t ch = 0;
    const size_t length = decode_utf8(text, at, ch);
    if (length == 0) {
      valid_ = false;
      break;
    }
    if (length > 1 && first_ == 0) first_ = line_;
    if (ch == '\n') ++line_;
    at += length;
  }
  if (!valid_) at = text.size();
  held_.erase(held_.begin(), held_.begin() + std::ptrdiff_t(at));
}

void Utf8MultibyteSniffer::take(std::span<const uint8_t> piece) {
  if (!valid_) return;
  held_.insert(held_.end(), piece.begin(), piece.end());
  scan(false);
}

int Utf8MultibyteSniffer::multibyte_line() {
  scan(true);
  return valid_ ? first_ : 0;
}
