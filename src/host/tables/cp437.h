// The PC character set (code page 437) as the terminal shows it, and show files converted
// between its bytes and UTF-8.
//
// Every one of the 256 character codes of video memory has one Unicode character, the control
// range 00h..1Fh and 7Fh included as the graphic glyphs the PC draws for them (☺ ☻ ♥ … ⌂); 00h
// is a blank. For terminals that are not in a UTF-8 locale each code also has a line-drawing
// character of the VT100 alternate set (for frames, blocks and a few symbols) or else the nearest
// printable ASCII character. No entry is ever a control character.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct Cp437Glyph {
  char32_t unicode;  // the character in Unicode
  char ascii;        // the nearest printable ASCII character (20h..7Eh)
  char acs;          // the VT100 alternate-set letter ('q' horizontal line...), or 0 for none
};

// The glyph of PC character code CODE.
const Cp437Glyph& cp437_glyph(uint8_t code);

// The PC character code whose Unicode character is CH, or -1 when the PC has none.
int cp437_code_for(char32_t ch);

// Show files as text: a script's CP437 bytes as UTF-8 for editing, and a UTF-8 script as the
// CP437 bytes the PC reads.
//
// Four codes are the structure of a show file, not characters: 00h (ends a line's text), 0Ah
// (line feed), 0Dh (carriage return) and 1Ah (end of file). In UTF-8 they stay the control
// characters U+0000, U+000A, U+000D and U+001A; every other code is its glyph. From UTF-8, a
// control character (U+0000..U+001F, U+007F) stands for its own code, a glyph for its code, and
// anything else becomes '?' with a problem noted. So CP437 -> UTF-8 -> CP437 gives back every
// byte, and UTF-8 -> CP437 -> UTF-8 every character that has a code.

// Why a character of a UTF-8 show could not be given its own code.
enum class Utf8Problem {
  no_cp437_form,   // a character the PC's character set does not have
  structure_code,  // the glyph of 0Ah, 0Dh or 1Ah, which a show cannot hold as a character
  not_utf8,        // a byte that does not begin a valid UTF-8 sequence
};

struct Utf8Replacement {
  int line = 0;            // 1-based line of the file
  Utf8Problem problem{};
  char32_t ch = 0;         // the character (no_cp437_form, structure_code) or the byte (not_utf8)
};

struct Cp437FromUtf8 {
  std::vector<uint8_t> bytes;                 // the show as CP437 bytes
  std::vector<Utf8Replacement> replacements;  // each '?' written in place of a character
};

// Appends the character CH to OUT in UTF-8.
[[gnu::cold]] void append_utf8(std::string& out, char32_t ch);

// The UTF-8 text of the CP437 show BYTES (no byte-order mark is added).
[[gnu::cold]] std::string cp437_to_utf8(std::span<const uint8_t> bytes);

// The CP437 bytes of the UTF-8 show TEXT; a byte-order mark at its start is dropped.
[[gnu::cold]] Cp437FromUtf8 utf8_to_cp437(std::span<const uint8_t> text);

// The first line (1-based) of BYTES that holds a multi-byte character when BYTES is valid UTF-8
// with at least one such character, which CP437 text hardly ever is; 0 otherwise.
int utf8_multibyte_line(std::span<const uint8_t> bytes);

// The same conversions for a show handed over in pieces (a file of any size, read a piece at a
// time): a character cut between two pieces is put together again, so the result is exactly that
// of the whole text at once, and memory stays that of one piece.

// UTF-8 text to CP437 bytes, piece by piece, as utf8_to_cp437 converts it whole.
class Utf8ToCp437Stream {
 public:
  // The first replacements kept (the rest are only counted).
  static constexpr size_t kept_replacements = 10;

  // Converts what PIECE completes and appends the bytes to OUT.
  void take(std::span<const uint8_t> piece, std::vector<uint8_t>& out);
  // The text has ended: converts what was held back.
  void end(std::vector<uint8_t>& out);

  // The first kept_replacements replacements, their total, and whether any was a byte that is
  // not UTF-8.
  const std::vector<Utf8Replacement>& first_replacements() const { return first_; }
  size_t replacement_count() const { return count_; }
  bool any_not_utf8() const { return any_not_utf8_; }

 private:
  void convert(bool final, std::vector<uint8_t>& out);
  void replaced(Utf8Problem problem, char32_t ch);

  std::vector<uint8_t> held_;  // the bytes not converted yet (a character cut short)
  bool at_start_ = true;       // a byte-order mark may still come
  int line_ = 1;
  std::vector<Utf8Replacement> first_;
  size_t count_ = 0;
  bool any_not_utf8_ = false;
};

// utf8_multibyte_line for a text handed over in pieces.
class Utf8MultibyteSniffer {
 public:
  void take(std::span<const uint8_t> piece);
  // What utf8_multibyte_line gives for the whole text taken.
  int multibyte_line();

 private:
  void scan(bool final);

  std::vector<uint8_t> held_;
  bool valid_ = true;
  int line_ = 1, first_ = 0;
};
