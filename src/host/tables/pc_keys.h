// PC BIOS key codes (scan code in the high byte, character code in the low byte) for the keys
// that the hosts can deliver, on the US keyboard layout.
#pragma once

#include <cstdint>
#include <string_view>

// The BIOS key word for the printable ASCII character CH (20h..7Eh), or -1.
int bios_key_for_char(unsigned char ch);

// The BIOS key word for a key name: Esc, Enter, Space, Tab, Backspace, Comma, Equals, F1 to
// F12, Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete; -1 for another name.
int bios_key_for_name(std::string_view name);

// Which of Shift, Ctrl and Alt are held with a key.
struct KeyModifiers {
  bool shift = false, ctrl = false, alt = false;
};

// The BIOS key word for the named key (as bios_key_for_name, plus Space) with MODS held:
// Shift-F1 5400h, Ctrl-Left 7300h, Alt-PageUp 9900h... Where the PC has no code for the
// combination, Alt counts before Ctrl and Ctrl before Shift; -1 for an unknown name.
int bios_key_with_modifiers(std::string_view name, KeyModifiers mods);

// The BIOS key word of Alt with the key that types the printable ASCII character CH, or of Alt
// with Enter, Tab, Backspace or Escape (0Dh, 09h, 08h/7Fh, 1Bh): character 0 and the scan code
// (Alt-A 1E00h, Alt-1 7800h, Alt-Enter 1C00h); -1 for another character.
int bios_alt_key_for_char(unsigned char ch);

// A key the PC keyboard does not have (no character; scan code FFh): it ends a wait for any key
// and means nothing else.
constexpr uint16_t bios_unknown_key = 0xFF00;
