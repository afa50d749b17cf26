// The host's tables on their own: the PC character set, colours and attributes (the keys have
// a test file of their own).
#include <curses.h>
#include <gtest/gtest.h>

#include <climits>

#include "support/tmux_pane.h"
#include "host/tables/cp437.h"
#include "host/tables/terminal_style.h"

namespace {
struct Rgb {
  int r, g, b;
};

// PC text colour PC (0..15) as red, green and blue levels: each of the red, green and blue bits
// gives AAh, the intensity bit adds 55h to all three, and brown (6) has its green at 55h.
Rgb pc_colour_rgb(int pc) {
  const int bright = (pc & 8) ? 0x55 : 0;
  Rgb c{((pc & 4) ? 0xAA : 0) + bright, ((pc & 2) ? 0xAA : 0) + bright,
        ((pc & 1) ? 0xAA : 0) + bright};
  if (pc == 6) c.g = 0x55;
  return c;
}

// Entry N (16..255) of the 256-colour palette: the 6 x 6 x 6 colour cube from 16, then 24 greys.
Rgb palette_rgb(int n) {
  if (n >= 232) {
    const int v = 8 + 10 * (n - 232);
    return {v, v, v};
  }
  static const int level[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
  n -= 16;
  return {level[n / 36], level[n / 6 % 6], level[n % 6]};
}

// The palette entry nearest to C. Entries 0..15 are left out: every terminal sets those to
// colours of its own.
int nearest_palette_entry(Rgb c) {
  int best = -1;
  long best_distance = LONG_MAX;
  for (int n = 16; n < 256; ++n) {
    const Rgb p = palette_rgb(n);
    const long d = long(p.r - c.r) * (p.r - c.r) + long(p.g - c.g) * (p.g - c.g) +
                   long(p.b - c.b) * (p.b - c.b);
    if (d < best_distance) {
      best = n;
      best_distance = d;
    }
  }
  return best;
}
}  // namespace

TEST(TerminalGlyphs, EveryCodeIsTheCharacterOfTheCodePage) {
  // The tests hold the code page as one string of their own; the host's table must agree.
  const std::vector<char32_t>& want = showdump_glyphs();
  for (int code = 0; code < 256; ++code)
    EXPECT_EQ(uint32_t(cp437_glyph(uint8_t(code)).unicode), uint32_t(want[size_t(code)]))
        << "code " << code;
}

TEST(TerminalGlyphs, NoCodeIsEverAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    const Cp437Glyph& g = cp437_glyph(uint8_t(code));
    EXPECT_TRUE(g.unicode >= 0x20 && g.unicode != 0x7F && !(g.unicode >= 0x80 && g.unicode < 0xA0))
        << code;
    EXPECT_TRUE(g.ascii >= 0x20 && g.ascii < 0x7F) << code;
    if (g.acs) {
      EXPECT_TRUE(g.acs > 0x20 && g.acs < 0x7F) << code;
    }
  }
}

TEST(TerminalGlyphs, FramesUseTheTerminalsLineDrawingOutsideUtf8) {
  struct Case {
    uint8_t code;
    char acs;
  };
  // Single, double and mixed lines all take the line-drawing glyph of the same shape.
  for (Case c : {Case{0xC4, 'q'}, Case{0xCD, 'q'}, Case{0xB3, 'x'}, Case{0xBA, 'x'},
                 Case{0xDA, 'l'}, Case{0xC9, 'l'}, Case{0xD5, 'l'}, Case{0xBF, 'k'},
                 Case{0xBB, 'k'}, Case{0xC0, 'm'}, Case{0xC8, 'm'}, Case{0xD9, 'j'},
                 Case{0xBC, 'j'}, Case{0xC3, 't'}, Case{0xCC, 't'}, Case{0xB4, 'u'},
                 Case{0xB9, 'u'}, Case{0xC2, 'w'}, Case{0xCB, 'w'}, Case{0xC1, 'v'},
                 Case{0xCA, 'v'}, Case{0xC5, 'n'}, Case{0xCE, 'n'}, Case{0xB1, 'a'},
                 Case{0xDB, '0'}})
    EXPECT_EQ(cp437_glyph(c.code).acs, c.acs) << int(c.code);
  EXPECT_EQ(cp437_glyph(0x82).ascii, 'e');  // é
  EXPECT_EQ(cp437_glyph(0x00).ascii, ' ');
}

TEST(TerminalGlyphs, TypedCharactersFindTheirPcCode) {
  EXPECT_EQ(cp437_code_for(U'A'), 0x41);
  EXPECT_EQ(cp437_code_for(U' '), 0x20);
  EXPECT_EQ(cp437_code_for(U'é'), 0x82);
  EXPECT_EQ(cp437_code_for(U'£'), 0x9C);
  EXPECT_EQ(cp437_code_for(U'█'), 0xDB);
  EXPECT_EQ(cp437_code_for(U'€'), -1);
  // Every glyph of the table leads back to the lowest code that has it (code 0 is found as the
  // blank it shows, 20h).
  for (int code = 1; code < 256; ++code) {
    const char32_t ch = cp437_glyph(uint8_t(code)).unicode;
    int lowest = 1;
    while (cp437_glyph(uint8_t(lowest)).unicode != ch) ++lowest;
    EXPECT_EQ(cp437_code_for(ch), ch >= 0x20 && ch < 0x7F ? int(ch) : lowest) << code;
  }
}

TEST(TerminalColours, PcColoursOnEachKindOfTerminal) {
  // 256 colours: the palette entry nearest to the PC's colour (so brown is 130, not dark
  // yellow 142; light grey the grey 248, not the cube's 145).
  // 16 and 8 colours: the terminal's own in the PC's order (terminal 1 is red, 4 blue).
  const int ansi16[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(terminal_colour(pc, ColourDepth::c256), nearest_palette_entry(pc_colour_rgb(pc)))
        << pc;
    EXPECT_EQ(terminal_colour(pc, ColourDepth::c16), ansi16[pc]) << pc;
    EXPECT_EQ(terminal_colour(pc, ColourDepth::c8), ansi16[pc] & 7) << pc;
  }
}

TEST(TerminalColours, ColourTextAttributes) {
  struct Case {
    uint8_t attr;
    bool blink_on;
    ColourDepth depth;
    int fg, bg;
    bool bold;
  };
  const Case cases[] = {
      {0x1E, true, ColourDepth::c256, 227, 19, false},  // yellow on blue
      {0x4F, true, ColourDepth::c256, 231, 124, false},
      {0x06, true, ColourDepth::c256, 130, 16, false},  // brown
      {0x9E, true, ColourDepth::c256, 227, 19, false},  // blinking, in its visible phase
      {0x9E, false, ColourDepth::c256, 19, 19, false},  // ... and in its off phase
      {0xF0, true, ColourDepth::c256, 16, 248, false},  // bit 7 blinks; it does not brighten the background
      {0x1E, true, ColourDepth::c8, 3, 4, true},        // bright yellow: brown and bold
      {0x1E, true, ColourDepth::c16, 11, 4, false},
  };
  for (const Case& c : cases) {
    CellStyle s = cell_style(3, c.attr, c.blink_on, c.depth);
    EXPECT_EQ(s.fg, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(s.bg, c.bg) << std::hex << int(c.attr);
    EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
    EXPECT_FALSE(s.underline || s.reverse) << std::hex << int(c.attr);
  }
}

TEST(TerminalColours, MonochromeAttributes) {
  struct Case {
    uint8_t attr;
    int fg, bg;
    bool underline;
  };
  const Case cases[] = {
      {0x07, 248, 16, false}, {0x0F, 231, 16, false},  // normal, intense
      {0x01, 248, 16, true},  {0x09, 231, 16, true},   // underlined, intense underlined
      {0x70, 16, 248, false}, {0x78, 16, 248, false},  // reverse
      {0x00, 16, 16, false},  {0x08, 16, 16, false},   // invisible
      {0x17, 248, 16, false},                          // other backgrounds show as black
  };
  for (const Case& c : cases) {
    CellStyle s = cell_style(7, c.attr, true, ColourDepth::c256);
    EXPECT_EQ(s.fg, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(s.bg, c.bg) << std::hex << int(c.attr);
    EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
  }
  // Without colours: reverse video, bold and blanks do the work.
  EXPECT_TRUE(cell_style(7, 0x70, true, ColourDepth::none).reverse);
  EXPECT_TRUE(cell_style(7, 0x0F, true, ColourDepth::none).bold);
  EXPECT_TRUE(cell_style(7, 0x00, true, ColourDepth::none).blank);
  EXPECT_TRUE(cell_style(7, 0x87, false, ColourDepth::none).blank);
}

TEST(TerminalColours, BlackAndWhiteShowsGreysOfTheSameBrightness) {
  auto is_grey = [](int c) { return c == 16 || c == 231 || (c >= 232 && c <= 255); };
  auto level = [](int c) { return c == 16 ? 0 : c == 231 ? 255 : 8 + 10 * (c - 232); };
  // PC colours from dark to bright: black, blue, red, green, light grey, white.
  const int order[] = {0, 1, 4, 2, 7, 15};
  int last = -1;
  for (int pc : order) {
    CellStyle s = cell_style(2, uint8_t(pc), true, ColourDepth::c256);
    EXPECT_TRUE(is_grey(s.fg)) << pc << " -> " << s.fg;
    EXPECT_GT(level(s.fg), last) << pc;
    last = level(s.fg);
  }
  CellStyle s = cell_style(2, 0x70, true, ColourDepth::c256);
  EXPECT_TRUE(is_grey(s.bg));
  EXPECT_EQ(s.fg, 16);
  EXPECT_EQ(cell_style(2, 0x07, true, ColourDepth::c256).fg, 248);  // light grey stays light grey
}
