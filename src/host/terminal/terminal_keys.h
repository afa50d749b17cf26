// What a key read from the terminal means to the PC: a BIOS key word, or a request to the host.
//
// Printable characters, Enter, Escape, Backspace, Tab, the function keys F1..F12, the cursor
// keys, Home, End, Page Up/Down, Insert and Delete become the PC keyboard's codes (character
// code low byte, scan code high byte). Ctrl-C comes in as the raw byte 3 and becomes the PC's
// Ctrl-C (2E03h), which ends the show with the terminal restored; Ctrl-Z (byte 26) asks the host
// to suspend; a resize asks it to lay the screen out again.
#pragma once

#include <cstdint>

enum class KeyAction { none, key, suspend, resize };

struct TerminalKey {
  KeyAction action = KeyAction::none;
  uint16_t code = 0;  // the BIOS key word when action is key
};

// The meaning of what ncurses' get_wch gave: FUNCTION_KEY is true for KEY_CODE_YES, and CH is
// then a KEY_ code; otherwise CH is a character.
TerminalKey translate_key(bool function_key, uint32_t ch);
