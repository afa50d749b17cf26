// The PC character set (code page 437) as the terminal shows it.
//
// Every one of the 256 character codes of video memory has one Unicode character, the control
// range 00h..1Fh and 7Fh included as the graphic glyphs the PC draws for them (☺ ☻ ♥ … ⌂); 00h
// is a blank. For terminals that are not in a UTF-8 locale each code also has a line-drawing
// character of the VT100 alternate set (for frames, blocks and a few symbols) or else the nearest
// printable ASCII character. No entry is ever a control character.
#pragma once

#include <cstdint>

struct Cp437Glyph {
  char32_t unicode;  // the character in Unicode
  char ascii;        // the nearest printable ASCII character (20h..7Eh)
  char acs;          // the VT100 alternate-set letter ('q' horizontal line...), or 0 for none
};

// The glyph of PC character code CODE.
const Cp437Glyph& cp437_glyph(uint8_t code);

// The PC character code whose Unicode character is CH, or -1 when the PC has none.
int cp437_code_for(char32_t ch);
