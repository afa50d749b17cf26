// The terminal back end's keys: what ncurses gives, what follows an Escape, and the sequences
// that a terminal description does not name, each become the PC key a PC keyboard would give,
// and nothing but a lone Escape is Escape.
#include "host/terminal/terminal_keys.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <string>

#include "host/tables/pc_keys.h"

// Feeds tables of terminal input to the key translators and compares the action and 16-bit PC key
// code that come back. The high byte of a code is the scan code and the low byte the character, so
// 'a' gives 0x1E61 and Up, which has no character, 0x4800. Plain keys, modified key names, Alt
// after Escape and raw sequences each have their own translator, yet one key must come out with
// one code by whichever way it arrives: Ctrl-F5 is 0x6200 both as KEY_F(29) and as the sequence
// with body 15;5.
TEST(TerminalKeys, TerminalKeysBecomePcKeys) {
  struct Case {
    // True when ch is an ncurses KEY_ code, false when it is a character; the two ranges overlap,
    // so the number alone does not tell them apart.
    bool function;
    uint32_t ch;
    KeyAction action;
    // Compared in every row, so suspend, resize and none must come with code 0.
    uint16_t code;
  };
  // ncurses numbers modified function keys on in blocks of twelve: 13 is Shift-F1, 29 is Ctrl-F5
  // (29 - 24), 49 is Alt-F1 (49 - 48). The last block is cut short, and 64 lies past it, so it
  // must give the unknown key 0xFF00.
  const Case cases[] = {
      {false, 'a', KeyAction::key, 0x1E61},
      {false, 'A', KeyAction::key, 0x1E41},
      {false, '1', KeyAction::key, 0x0231},
      {false, ' ', KeyAction::key, 0x3920},
      {false, 27, KeyAction::key, 0x011B},
      {false, 13, KeyAction::key, 0x1C0D},
      {false, 127, KeyAction::key, 0x0E08},
      {false, 8, KeyAction::key, 0x0E08},
      {false, 9, KeyAction::key, 0x0F09},
      {false, 3, KeyAction::key, 0x2E03},
      {false, 26, KeyAction::suspend, 0},
      {false, U'é', KeyAction::key, 0x0082},
      {true, uint32_t(KEY_F(1)), KeyAction::key, 0x3B00},
      {true, uint32_t(KEY_F(10)), KeyAction::key, 0x4400},
      {true, uint32_t(KEY_F(12)), KeyAction::key, 0x8600},
      {true, KEY_UP, KeyAction::key, 0x4800},
      {true, KEY_DOWN, KeyAction::key, 0x5000},
      {true, KEY_LEFT, KeyAction::key, 0x4B00},
      {true, KEY_RIGHT, KeyAction::key, 0x4D00},
      {true, KEY_HOME, KeyAction::key, 0x4700},
      {true, KEY_END, KeyAction::key, 0x4F00},
      {true, KEY_PPAGE, KeyAction::key, 0x4900},
      {true, KEY_NPAGE, KeyAction::key, 0x5100},
      {true, KEY_IC, KeyAction::key, 0x5200},
      {true, KEY_DC, KeyAction::key, 0x5300},
      {true, KEY_BACKSPACE, KeyAction::key, 0x0E08},
      {true, KEY_ENTER, KeyAction::key, 0x1C0D},
      {true, KEY_RESIZE, KeyAction::resize, 0},
      {true, KEY_MOUSE, KeyAction::none, 0},
      // Modified keys as ncurses names them, keys the PC lacks, characters it cannot type.
      {true, uint32_t(KEY_F(13)), KeyAction::key, 0x5400},  // Shift-F1
      {true, uint32_t(KEY_F(24)), KeyAction::key, 0x8800},  // Shift-F12
      {true, uint32_t(KEY_F(29)), KeyAction::key, 0x6200},  // Ctrl-F5
      {true, uint32_t(KEY_F(49)), KeyAction::key, 0x6800},  // Alt-F1
      {true, KEY_SLEFT, KeyAction::key, 0x4B00},
      {true, KEY_SR, KeyAction::key, 0x4800},
      {true, KEY_SDC, KeyAction::key, 0x5300},
      {true, KEY_BTAB, KeyAction::key, 0x0F00},
      {true, KEY_HELP, KeyAction::key, 0xFF00},
      {true, uint32_t(KEY_F(64)), KeyAction::key, 0xFF00},
      {false, U'€', KeyAction::key, 0xFF00},
      {false, 0x1C, KeyAction::key, 0xFF00},
  };
  for (const Case& c : cases) {
    TerminalKey k = translate_key(c.function, c.ch);
    EXPECT_EQ(int(k.action), int(c.action)) << c.ch;
    // std::hex affects only the streamed character; gtest still prints the two differing codes in
    // decimal.
    EXPECT_EQ(k.code, c.code) << std::hex << c.ch;
  }
}

TEST(TerminalKeys, ExtendedNamesOfModifiedKeys) {
  struct Case {
    const char* name;
    uint16_t code;
  };
  // The digit that ends a name is one plus a sum of Shift 1, Alt 2 and Ctrl 4. So 5 is Ctrl, and 7
  // is Ctrl with Alt, where kUP7 gives 0x9800, the code of Alt-Up. A suffix that is no digit, or
  // an empty name, gives 0xFF00.
  const Case cases[] = {
      {"kUP5", 0x8D00},  {"kDN5", 0x9100},  {"kLFT5", 0x7300}, {"kRIT5", 0x7400},  // Ctrl
      {"kHOM3", 0x9700}, {"kEND3", 0x9F00}, {"kPRV3", 0x9900}, {"kNXT3", 0xA100},  // Alt
      {"kDC2", 0x5300},  {"kIC5", 0x9200},  {"kDC5", 0x9300},  {"kUP2", 0x4800},   // Shift, Ctrl
      {"kUP7", 0x9800},  // Ctrl-Alt: Alt counts
      {"kUP", 0x4800},   {"kxIN", 0xFF00},  {"kpADD", 0xFF00}, {"kDCx", 0xFF00},  {"", 0xFF00},
  };
  for (const Case& c : cases) {
    TerminalKey k = translate_key_name(c.name);
    // An unknown name is still a key press, not something to ignore.
    EXPECT_EQ(int(k.action), int(KeyAction::key)) << c.name;
    EXPECT_EQ(k.code, c.code) << c.name << " gave " << std::hex << k.code;
  }
}

TEST(TerminalKeys, EscapeFollowedByAKeyIsAltWithIt) {
  struct Case {
    bool function;
    uint32_t ch;
    uint16_t code;
  };
  // Alt goes by the key, not the character: 'a', 'A' and Ctrl-A (1) share 0x1E00, and '!' gives
  // the 0x7800 of '1'. Space keeps its plain code 0x3920.
  const Case cases[] = {
      {false, 'a', 0x1E00},
      {false, 'A', 0x1E00},
      {false, 'z', 0x2C00},
      {false, '1', 0x7800},
      {false, '0', 0x8100},
      {false, '-', 0x8200},
      {false, '=', 0x8300},
      {false, '!', 0x7800},
      {false, ',', 0x3300},
      {false, 13, 0x1C00},
      {false, 127, 0x0E00},
      {false, 9, 0xA500},
      {false, 1, 0x1E00},
      {false, ' ', 0x3920},
      {true, uint32_t(KEY_F(1)), 0x6800},
      {true, uint32_t(KEY_F(12)), 0x8C00},
      {true, KEY_UP, 0x9800},
      {true, KEY_HOME, 0x9700},
      {true, KEY_DC, 0xA300},
      {false, U'é', 0x0082},  // no Alt code: the character itself
  };
  for (const Case& c : cases) {
    TerminalKey k = translate_alt_key(c.function, c.ch);
    EXPECT_EQ(int(k.action), int(KeyAction::key)) << c.ch;
    EXPECT_EQ(k.code, c.code) << std::hex << c.ch << " gave " << k.code;
  }
}

TEST(TerminalKeys, SequencesTheDescriptionDoesNotName) {
  struct Case {
    char introducer;
    // The parameter text between introducer and final, empty when there is none.
    const char* body;
    char final;
    KeyAction action;
    uint16_t code;
  };
  // In "1;5" the second number is the modifier, numbered as in the extended names, so with A it is
  // Ctrl-Up, 0x8D00. A lone number is the key before '~' but the modifier after O, as in O 5 D,
  // Ctrl-Left. The introducer matters too: O M is Enter, while M ending a body that starts with
  // '<' is a mouse report.
  const Case cases[] = {
      {'[', "", 'A', KeyAction::key, 0x4800},
      {'O', "", 'D', KeyAction::key, 0x4B00},
      {'[', "1;5", 'A', KeyAction::key, 0x8D00},
      {'[', "1;3", 'B', KeyAction::key, 0xA000},
      {'[', "1;2", 'C', KeyAction::key, 0x4D00},
      {'O', "5", 'D', KeyAction::key, 0x7300},
      {'[', "1", '~', KeyAction::key, 0x4700},
      {'[', "4", '~', KeyAction::key, 0x4F00},
      {'[', "7", '~', KeyAction::key, 0x4700},
      {'[', "8", '~', KeyAction::key, 0x4F00},
      {'[', "", 'H', KeyAction::key, 0x4700},
      {'O', "", 'F', KeyAction::key, 0x4F00},
      {'[', "5;5", '~', KeyAction::key, 0x8400},
      {'[', "3;3", '~', KeyAction::key, 0xA300},
      {'O', "", 'P', KeyAction::key, 0x3B00},
      {'[', "1;2", 'P', KeyAction::key, 0x5400},
      {'O', "1;5", 'S', KeyAction::key, 0x6100},
      {'[', "15", '~', KeyAction::key, 0x3F00},
      {'[', "15;5", '~', KeyAction::key, 0x6200},
      {'[', "24;3", '~', KeyAction::key, 0x8C00},
      {'[', "25", '~', KeyAction::key, 0x5600},
      {'[', "34", '~', KeyAction::key, 0x5D00},
      {'[', "", 'Z', KeyAction::key, 0x0F00},
      {'[', "2", '^', KeyAction::key, 0x9200},
      {'[', "", 'a', KeyAction::key, 0x4800},
      {'O', "", 'c', KeyAction::key, 0x7400},
      {'O', "", 'M', KeyAction::key, 0x1C0D},
      {'O', "", 'p', KeyAction::key, 0x0B30},
      // Keys the PC does not have: an unknown key, never Escape.
      {'[', "99", '~', KeyAction::key, 0xFF00},
      {'[', "1;5", 'E', KeyAction::key, 0xFF00},
      {'[', "12345678", '~', KeyAction::key, 0xFF00},
      // Reports that are not keys at all.
      {'[', "", 'I', KeyAction::none, 0},
      {'[', "<0;1;1", 'M', KeyAction::none, 0},
      {'[', "200", '~', KeyAction::none, 0},
  };
  for (const Case& c : cases) {
    TerminalKey k = translate_sequence(c.introducer, c.body, c.final);
    const std::string seq = std::string("ESC ") + c.introducer + " " + c.body + " " + c.final;
    EXPECT_EQ(int(k.action), int(c.action)) << seq;
    EXPECT_EQ(k.code, c.code) << seq << " gave " << std::hex << k.code;
    // Looks redundant beside the code check, but it also fails if a row of the table itself
    // expects the Escape code.
    EXPECT_NE(k.code, 0x011B) << seq;
  }
  // The Linux console sends F1 to F5 as ESC [ [ and a letter from A to E; only that letter is
  // passed here.
  EXPECT_EQ(translate_linux_f_key('A').code, 0x3B00);
  EXPECT_EQ(translate_linux_f_key('E').code, 0x3F00);
  EXPECT_EQ(translate_linux_f_key('Z').code, 0xFF00);
}

TEST(PcKeys, ModifiedKeysHaveTheBiosCodes) {
  struct Case {
    const char* name;
    // In the order Shift, Ctrl, Alt, as the three F10 rows show.
    KeyModifiers mods;
    // An int, since -1 stands for a name that has no code.
    int code;
  };
  // With all three modifiers held Alt wins: End gives 0x9F00, the code kEND3 has above.
  const Case cases[] = {
      {"F10", {true, false, false}, 0x5D00},
      {"F10", {false, true, false}, 0x6700},
      {"F10", {false, false, true}, 0x7100},
      {"F11", {true, false, false}, 0x8700},
      {"F12", {false, true, false}, 0x8A00},
      {"Tab", {true, false, false}, 0x0F00},
      {"Enter", {false, true, false}, 0x1C0A},
      {"PageDown", {false, true, false}, 0x7600},
      {"End", {true, true, true}, 0x9F00},
      {"Up", {}, 0x4800},
      {"Nothing", {}, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(bios_key_with_modifiers(c.name, c.mods), c.code) << c.name;
  EXPECT_EQ(bios_alt_key_for_char('~'), 0x2900);
  // A control character has no Alt code here, though translate_alt_key gives Ctrl-A the code of
  // Alt-A.
  EXPECT_EQ(bios_alt_key_for_char(0x01), -1);
}
