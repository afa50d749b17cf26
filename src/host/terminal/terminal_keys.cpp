// Terminal keys to PC keys, on the US layout of pc_keys.h.
#include "host/terminal/terminal_keys.h"

#include <curses.h>

#include <string_view>

#include "host/tables/cp437.h"
#include "host/tables/pc_keys.h"

namespace {
TerminalKey pc_key(int code) {
  if (code < 0) return {};
  return TerminalKey{KeyAction::key, uint16_t(code)};
}

struct FunctionKey {
  int curses;
  const char* name;
};
const FunctionKey function_keys[] = {
    {KEY_UP, "Up"},         {KEY_DOWN, "Down"},       {KEY_LEFT, "Left"},
    {KEY_RIGHT, "Right"},   {KEY_HOME, "Home"},       {KEY_END, "End"},
    {KEY_PPAGE, "PageUp"},  {KEY_NPAGE, "PageDown"},  {KEY_IC, "Insert"},
    {KEY_DC, "Delete"},     {KEY_BACKSPACE, "Backspace"}, {KEY_ENTER, "Enter"},
    {KEY_FIND, "Home"},     {KEY_SELECT, "End"},      {KEY_A1, "Home"},
    {KEY_A3, "PageUp"},     {KEY_C1, "End"},          {KEY_C3, "PageDown"},
};
}  // namespace

namespace {
TerminalKey unknown() { return TerminalKey{KeyAction::key, bios_unknown_key}; }

TerminalKey named(std::string_view name, KeyModifiers mods = {}) {
  const int code = bios_key_with_modifiers(name, mods);
  return code < 0 ? unknown() : pc_key(code);
}

// The modifiers of an xterm-style modifier parameter M (1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8).
KeyModifiers modifiers_of(int m) {
  if (m < 2) return {};
  const int bits = m - 1;
  return KeyModifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0};
}

// The name of F-key N (1..12).
std::string_view f_name(int n) {
  static const char* const names[12] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                        "F7", "F8", "F9", "F10", "F11", "F12"};
  return names[n - 1];
}

// ncurses' F13 and up: twelve with Shift, twelve with Ctrl, with Ctrl and Shift, with Alt, with
// Alt and Shift (the xterm convention that terminal descriptions follow).
TerminalKey high_function_key(int n) {
  const int group = (n - 1) / 12, index = (n - 1) % 12 + 1;
  static const KeyModifiers groups[] = {{},           {true, false, false}, {false, true, false},
                                        {true, true, false}, {false, false, true},
                                        {true, false, true}};
  if (group >= int(sizeof groups / sizeof groups[0])) return unknown();
  return named(f_name(index), groups[group]);
}

struct ShiftedKey {
  int curses;
  const char* name;
};
const ShiftedKey shifted_keys[] = {
    {KEY_SLEFT, "Left"}, {KEY_SRIGHT, "Right"},  {KEY_SR, "Up"},        {KEY_SF, "Down"},
    {KEY_SHOME, "Home"}, {KEY_SEND, "End"},      {KEY_SIC, "Insert"},   {KEY_SDC, "Delete"},
    {KEY_SNEXT, "PageDown"}, {KEY_SPREVIOUS, "PageUp"},
};

// The bases of the terminal descriptions' extended key names (kUP5 is Ctrl-Up), and the keys.
struct ExtendedKey {
  const char* base;
  const char* name;
};
const ExtendedKey extended_keys[] = {
    {"kUP", "Up"},    {"kDN", "Down"},  {"kLFT", "Left"},  {"kRIT", "Right"},   {"kHOM", "Home"},
    {"kEND", "End"},  {"kIC", "Insert"}, {"kDC", "Delete"}, {"kNXT", "PageDown"}, {"kPRV", "PageUp"},
};

// The number that the digits D stand for, or -1 (none, or too long).
int number_of(std::string_view d) {
  if (d.empty() || d.size() > 4) return -1;
  int n = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// The key of a vt220-style "ESC [ N ~" sequence, or -1 for an N that names none.
TerminalKey tilde_key(int n, KeyModifiers mods) {
  switch (n) {
    case 1: case 7: return named("Home", mods);
    case 2: return named("Insert", mods);
    case 3: return named("Delete", mods);
    case 4: case 8: return named("End", mods);
    case 5: return named("PageUp", mods);
    case 6: return named("PageDown", mods);
    default: break;
  }
  static const int f_numbers[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 12; ++i)
    if (n == f_numbers[i]) return named(f_name(i + 1), mods);
  // rxvt and the Linux console: Shift-F3 .. Shift-F10.
  static const int shifted_f[8] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i)
    if (n == shifted_f[i]) {
      mods.shift = true;
      return named(f_name(i + 3), mods);
    }
  return unknown();
}

// The key named by a sequence's final letter (cursor keys, Home/End, F1-F4 of SS3 and xterm).
TerminalKey letter_key(char final, KeyModifiers mods) {
  switch (final) {
    case 'A': return named("Up", mods);
    case 'B': return named("Down", mods);
    case 'C': return named("Right", mods);
    case 'D': return named("Left", mods);
    case 'H': return named("Home", mods);
    case 'F': return named("End", mods);
    case 'P': return named("F1", mods);
    case 'Q': return named("F2", mods);
    case 'R': return named("F3", mods);
    case 'S': return named("F4", mods);
    case 'Z': return named("Tab", KeyModifiers{true, mods.ctrl, mods.alt});  // back tab
    case 'M': return named("Enter", mods);  // the keypad's Enter (SS3)
    default: return unknown();
  }
}
}  // namespace

TerminalKey translate_key(bool function_key, uint32_t ch) {
  if (function_key) {
    if (ch == KEY_RESIZE) return TerminalKey{KeyAction::resize, 0};
    if (ch == KEY_MOUSE) return {};  // not a key: the mouse is never asked for
    if (ch == KEY_BREAK) return TerminalKey{KeyAction::key, 0x0000};  // Ctrl-Break
    if (ch == KEY_BTAB) return pc_key(0x0F00);                        // Shift-Tab
    if (ch == KEY_SUSPEND) return TerminalKey{KeyAction::suspend, 0};
    for (int n = 1; n <= 63; ++n)
      if (ch == uint32_t(KEY_F(n))) return n <= 12 ? named(f_name(n)) : high_function_key(n);
    for (const FunctionKey& k : function_keys)
      if (ch == uint32_t(k.curses)) return pc_key(bios_key_for_name(k.name));
    for (const ShiftedKey& k : shifted_keys)
      if (ch == uint32_t(k.curses)) return named(k.name, KeyModifiers{true, false, false});
    if (ch > uint32_t(KEY_MAX)) {
      const char* name = keyname(int(ch));
      return translate_key_name(name ? name : "");
    }
    return unknown();  // a key of the terminal that the PC does not have
  }
  switch (ch) {
    case 27: return pc_key(bios_key_for_name("Esc"));
    case 13: return pc_key(bios_key_for_name("Enter"));
    case 10: return pc_key(0x1C0A);  // Ctrl-Enter
    case 9: return pc_key(bios_key_for_name("Tab"));
    case 8:
    case 127: return pc_key(bios_key_for_name("Backspace"));
    case 26: return TerminalKey{KeyAction::suspend, 0};
    default: break;
  }
  if (ch >= 1 && ch <= 26) {
    // Ctrl-A .. Ctrl-Z: the control code with the letter's scan code (Ctrl-C is 2E03h).
    return pc_key((bios_key_for_char(uint8_t('a' + ch - 1)) & 0xFF00) | int(ch));
  }
  if (ch < 0x20) return unknown();  // Ctrl-\, Ctrl-] ...: no PC key of their own here
  if (ch < 0x80) return pc_key(bios_key_for_char(uint8_t(ch)));
  // A character of the PC set typed on the terminal (é, £...) comes without a scan code.
  int code = cp437_code_for(char32_t(ch));
  if (code >= 0x80 && code <= 0xFE) return pc_key(code);
  return unknown();
}

TerminalKey translate_key_name(std::string_view name) {
  for (const ExtendedKey& k : extended_keys) {
    const std::string_view base = k.base;
    if (name.substr(0, base.size()) != base) continue;
    const std::string_view rest = name.substr(base.size());
    if (!rest.empty() && (rest[0] < '0' || rest[0] > '9')) continue;  // kDC is not kDN
    const int m = rest.empty() ? 1 : number_of(rest);
    return named(k.name, modifiers_of(m));
  }
  return unknown();
}

TerminalKey translate_alt_key(bool function_key, uint32_t ch) {
  if (function_key) {
    TerminalKey k = translate_key(true, ch);
    if (k.action != KeyAction::key) return k;
    // The same key with Alt, where the PC has a code for it.
    for (int n = 1; n <= 12; ++n)
      if (ch == uint32_t(KEY_F(n))) return named(f_name(n), KeyModifiers{false, false, true});
    for (const FunctionKey& f : function_keys)
      if (ch == uint32_t(f.curses)) return named(f.name, KeyModifiers{false, false, true});
    return k;
  }
  if (ch < 0x80) {
    const int code = bios_alt_key_for_char(uint8_t(ch));
    if (code >= 0) return pc_key(code);
    if (ch >= 1 && ch <= 26) return pc_key(bios_alt_key_for_char(uint8_t('a' + ch - 1)));
    return unknown();
  }
  return translate_key(false, ch);  // a character of another set has no Alt code
}

TerminalKey translate_sequence(char introducer, std::string_view body, char final) {
  if (introducer == '[' && !body.empty() && (body[0] == '<' || body[0] == '?'))
    return {};  // mouse and mode reports: not keys
  if (introducer == '[' && body.empty() && (final == 'M' || final == 'I' || final == 'O'))
    return {};  // mouse and focus reports: not keys
  // Parameters: "N", "N;M", or "1;M" with modifiers M.
  std::string_view first = body, second;
  if (size_t semi = body.find(';'); semi != std::string_view::npos) {
    first = body.substr(0, semi);
    second = body.substr(semi + 1);
  }
  int n = first.empty() ? 1 : number_of(first);
  int m = second.empty() ? 1 : number_of(second);
  if (introducer == 'O' && second.empty() && first.size() == 1 && n >= 2) {
    m = n;  // SS3 with a bare modifier: ESC O 5 P is Ctrl-F1
    n = 1;
  }
  if (n < 0 || m < 0) return unknown();
  const KeyModifiers mods = modifiers_of(m);
  if (introducer == '[' && (n == 200 || n == 201) && final == '~') return {};  // paste marks
  if (final == '~') return tilde_key(n, mods);
  if (introducer == '[' && (final == '^' || final == '$' || final == '@')) {
    // rxvt: Ctrl (^), Shift ($) or both (@) with a tilde key.
    KeyModifiers rx = mods;
    rx.ctrl = rx.ctrl || final != '$';
    rx.shift = rx.shift || final != '^';
    return tilde_key(n, rx);
  }
  if (introducer == '[' && body.empty() && final >= 'a' && final <= 'd')
    return letter_key(char(final - 'a' + 'A'), KeyModifiers{true, false, false});  // rxvt Shift
  if (introducer == 'O' && body.empty() && final >= 'a' && final <= 'd')
    return letter_key(char(final - 'a' + 'A'), KeyModifiers{false, true, false});  // rxvt Ctrl
  if (introducer == 'O' && body.empty() && final >= 'j' && final <= 'y') {
    // The keypad in application mode: its digits and signs.
    static const char pad[] = "*+,-./0123456789";
    const int code = bios_key_for_char(uint8_t(pad[final - 'j']));
    return code < 0 ? unknown() : pc_key(code);
  }
  return letter_key(final, mods);
}

TerminalKey translate_linux_f_key(char letter) {
  if (letter >= 'A' && letter <= 'E') return named(f_name(letter - 'A' + 1));
  return unknown();
}
