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
