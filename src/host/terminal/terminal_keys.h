// What a key read from the terminal means to the PC: a BIOS key word, or a request to the host.
//
// Printable characters, Enter, Escape, Backspace, Tab, the function keys F1..F12, the cursor
// keys, Home, End, Page Up/Down, Insert and Delete, with Shift, Ctrl or Alt, become the PC
// keyboard's codes (character code low byte, scan code high byte); Escape followed at once by a
// key is Alt with that key, and a key the PC does not have becomes an unknown key that ends a
// wait for a key and nothing else, so that only a lone Escape is Escape. Ctrl-C comes in as the
// raw byte 3 and becomes the PC's Ctrl-C (2E03h), which ends the show with the terminal
// restored; Ctrl-Z (byte 26) asks the host to suspend; a resize asks it to lay the screen out
// again. A terminal that went away (hung up, end of file) asks it to end as for a hang-up.
#pragma once

#include <cstdint>
#include <string_view>

enum class KeyAction { none, key, suspend, resize, hang_up };

struct TerminalKey {
  KeyAction action = KeyAction::none;
  uint16_t code = 0;  // the BIOS key word when action is key
};

// The meaning of what ncurses' get_wch gave: FUNCTION_KEY is true for KEY_CODE_YES, and CH is
// then a KEY_ code; otherwise CH is a character.
TerminalKey translate_key(bool function_key, uint32_t ch);

// The key that an extended key name of the terminal description stands for: kUP5 is Ctrl-Up,
// kHOM3 Alt-Home, kDC2 Shift-Delete (the digit is 1 + Shift 1 + Alt 2 + Ctrl 4); any other name
// is a key the PC does not have, which still ends a wait for a key.
TerminalKey translate_key_name(std::string_view name);

// The key for Escape followed at once by the key (FUNCTION_KEY, CH) as translate_key takes it:
// Alt with that key (Alt-A 1E00h, Alt-F1 6800h, Alt-Up 9800h).
TerminalKey translate_alt_key(bool function_key, uint32_t ch);

// The key for an escape sequence that the terminal description does not name: Escape,
// INTRODUCER ('[' or 'O'), BODY (the parameter bytes, e.g. "1;5") and FINAL. The xterm, vt220,
// rxvt and Linux console forms of the cursor, editing and function keys with their modifiers
// become PC keys; mouse, focus and paste reports are no key; anything else is an unknown key.
TerminalKey translate_sequence(char introducer, std::string_view body, char final);

// The Linux console's F1..F5 (Escape [ [ A .. E).
TerminalKey translate_linux_f_key(char letter);
