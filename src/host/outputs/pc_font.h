// The PC's 8x16 text-mode font, read from the system's console fonts.
//
// Debian's console-data ships the font of the PC's video ROM in code-page-437 order as a PSF file
// (version 1 or 2, usually gzip-compressed). It is read once, before the show, and checked: 8
// pixels wide, 16 high, at least 256 glyphs, and a unicode table that says glyph N is the PC's
// character N for every code (glyph 0, which the table leaves to a blank, must be blank), so a
// font in another order is refused rather than drawn wrong.
#pragma once

#include <cstdint>
#include <string>

constexpr int font_rows = 16;  // scan lines per glyph; each row's bit 7 is the leftmost pixel

struct PcFont {
  uint8_t glyph[256][font_rows] = {};
};

// Where the font is looked for: $WINSHOW_PC_FONT when it is set, else console-data's
// /usr/share/consolefonts/default8x16.psf.gz.
std::string pc_font_path();

// Reads the PSF font at PATH (gzip or plain) into FONT. False with ERROR set to the one line to
// print: "winshow: cannot read the PC font PATH: REASON (install the Debian package console-data)".
bool load_pc_font(const std::string& path, PcFont& font, std::string& error);
