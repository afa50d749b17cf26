// Terminal keys to PC keys, on the US layout of pc_keys.h.
#include "host/terminal/terminal_keys.h"

#include <curses.h>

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

TerminalKey translate_key(bool function_key, uint32_t ch) {
  if (function_key) {
    if (ch == KEY_RESIZE) return TerminalKey{KeyAction::resize, 0};
    if (ch == KEY_BREAK) return TerminalKey{KeyAction::key, 0x0000};  // Ctrl-Break
    if (ch == KEY_BTAB) return pc_key(0x0F00);                        // Shift-Tab
    if (ch == KEY_SUSPEND) return TerminalKey{KeyAction::suspend, 0};
    static const char* const f_names[12] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int n = 1; n <= 12; ++n)
      if (ch == uint32_t(KEY_F(n))) return pc_key(bios_key_for_name(f_names[n - 1]));
    for (const FunctionKey& k : function_keys)
      if (ch == uint32_t(k.curses)) return pc_key(bios_key_for_name(k.name));
    return {};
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
  if (ch < 0x80) return pc_key(bios_key_for_char(uint8_t(ch)));
  // A character of the PC set typed on the terminal (é, £...) comes without a scan code.
  int code = cp437_code_for(char32_t(ch));
  if (code >= 0x80 && code <= 0xFE) return pc_key(code);
  return {};
}
