// The PC font: console-data's file loads with glyph N as the PC's character N; fonts in PSF2 or
// without gzip load the same; anything else is refused with a message naming the package.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/tables/cp437.h"
#include "host/outputs/pc_font.h"
#include "support/observed_show.h"
#include "support/run_winshow.h"

namespace {
// The unicode character the table gives glyph G (the PC's own, unless MOVED swaps 41h and 42h).
char32_t table_char(int g, bool moved) {
  if (moved && g == 0x41) g = 0x42;
  else if (moved && g == 0x42) g = 0x41;
  return g == 0 ? U'\u2008' : cp437_glyph(uint8_t(g)).unicode;
}

struct FontShape {
  int height = 16;
  bool table = true;
  bool moved = false;   // the table puts A and B the wrong way round
  size_t cut = 0;       // bytes cut off the end
};

// A PSF1 file of the real font's glyphs.
std::string psf1(const PcFont& f, FontShape s = {}) {
  std::string d = {char(0x36), char(0x04), char(s.table ? 0x02 : 0x00), char(s.height)};
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < s.height; ++r) d += char(f.glyph[g][r % 16]);
  if (s.table)
    for (int g = 0; g < 256; ++g) {
      const char32_t c = table_char(g, s.moved);
      d += char(c & 0xFF);
      d += char(c >> 8);
      if (g == 0x10) d += std::string("\xFE\xFF\x41\x00\x42\x00", 6);  // a sequence: ignored
      d += std::string("\xFF\xFF", 2);
    }
  return d.substr(0, d.size() - s.cut);
}

void put32(std::string& d, uint32_t v) {
  for (int i = 0; i < 4; ++i) d += char((v >> (8 * i)) & 0xFF);
}

// A PSF2 file of the real font's glyphs, 512 of them (the second half repeats the first).
std::string psf2(const PcFont& f) {
  std::string d;
  put32(d, 0x864AB572);
  put32(d, 0);
  put32(d, 32);
  put32(d, 1);
  put32(d, 512);
  put32(d, 16);
  put32(d, 16);
  put32(d, 8);
  for (int g = 0; g < 512; ++g)
    for (int r = 0; r < 16; ++r) d += char(f.glyph[g % 256][r]);
  for (int g = 0; g < 512; ++g) {
    if (g < 256) append_utf8(d, table_char(g, false));
    d += '\xFF';
  }
  return d;
}

std::string gzipped(const std::string& dir, const std::string& name, const std::string& data) {
  const std::string path = dir + "/" + name;
  gzFile f = gzopen(path.c_str(), "wb");
  gzwrite(f, data.data(), unsigned(data.size()));
  gzclose(f);
  return path;
}

bool same_glyphs(const PcFont& a, const PcFont& b) { return std::memcmp(a.glyph, b.glyph, sizeof a.glyph) == 0; }
}  // namespace

TEST(PcFont, ConsoleDataFontHasThePcsGlyphsInCodeOrder) {
  const PcFont& f = test_font();
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(f.glyph[0x00][r], 0) << "code 0 is blank, row " << r;
    EXPECT_EQ(f.glyph[0x20][r], 0) << "the space is blank, row " << r;
    EXPECT_EQ(f.glyph[0xDB][r], 0xFF) << "the full block is full, row " << r;
  }
  // The horizontal line C4h runs through the whole cell on one row; the vertical line B3h down
  // all rows in the same columns.
  int line_rows = 0;
  for (int r = 0; r < 16; ++r) line_rows += f.glyph[0xC4][r] == 0xFF;
  EXPECT_GE(line_rows, 1);
  for (int r = 1; r < 16; ++r) EXPECT_EQ(f.glyph[0xB3][r], f.glyph[0xB3][0]);
  EXPECT_NE(f.glyph[0xB3][0], 0);
  // Letters differ from one another.
  EXPECT_FALSE(std::memcmp(f.glyph['A'], f.glyph['B'], 16) == 0);
}

TEST(PcFont, Psf2AndUncompressedFilesGiveTheSameGlyphs) {
  const PcFont& real = test_font();
  const std::string dir = make_temp_dir();
  write_file(dir + "/plain.psf", psf1(real));
  const std::string paths[] = {dir + "/plain.psf", gzipped(dir, "v2.psf.gz", psf2(real)),
                               gzipped(dir, "v1.psf.gz", psf1(real))};
  for (const std::string& p : paths) {
    PcFont f;
    std::string error;
    EXPECT_TRUE(load_pc_font(p, f, error)) << error;
    EXPECT_TRUE(same_glyphs(real, f)) << p;
  }
}

TEST(PcFont, FontsThatAreNotThePcsAreRefusedNamingThePackage) {
  const PcFont& real = test_font();
  const std::string dir = make_temp_dir();
  struct Case {
    std::string name, content, reason;
  };
  const Case cases[] = {
      {"missing.psf.gz", "", "No such file or directory"},
      {"text.psf", "not a font at all\n", "it is not a PSF console font"},
      {"short.psf", psf1(real, {.cut = 3000}), "it is cut short or holds fewer than 256 glyphs"},
      {"notable.psf", psf1(real, {.table = false}), "it has no unicode table"},
      {"tall.psf", psf1(real, {.height = 14}), "its glyphs are 8x14, not 8x16"},
      {"moved.psf", psf1(real, {.moved = true}),
       "its glyphs are not in the PC's order (glyph 41h is not U+0041)"},
  };
  for (const Case& c : cases) {
    const std::string path = dir + "/" + c.name;
    if (!c.content.empty()) write_file(path, c.content);
    PcFont f;
    std::string error;
    EXPECT_FALSE(load_pc_font(path, f, error)) << c.name;
    EXPECT_EQ(error, "winshow: cannot read the PC font " + path + ": " + c.reason +
                         " (install the Debian package console-data)");
  }
}

TEST(PcFont, TheEnvironmentCanPointAtAnotherFont) {
  unsetenv("WINSHOW_PC_FONT");
  EXPECT_EQ(pc_font_path(), "/usr/share/consolefonts/default8x16.psf.gz");
  setenv("WINSHOW_PC_FONT", "/elsewhere/font.psf", 1);
  EXPECT_EQ(pc_font_path(), "/elsewhere/font.psf");
  unsetenv("WINSHOW_PC_FONT");
}
