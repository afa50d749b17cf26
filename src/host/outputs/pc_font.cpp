// Reading a PSF1 or PSF2 console font through zlib and checking that it is the PC's.
#include "host/outputs/pc_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/tables/cp437.h"

namespace {
// Turns a font file into the 256 bitmaps that cells are drawn from. The loader reads the unpacked
// bytes into memory, has the header and unicode table decoded into a Psf, checks glyphs 0 to 255
// against the code page, and then copies the bitmaps out. A Psf holds offsets rather than pixels,
// so the byte vector has to stay unchanged beside it. The stages share one reason string, which
// the loader wraps into its error line.
constexpr size_t largest_font = 4 << 20;  // far more than any console font

// Reads the whole of PATH, unpacking gzip; false with REASON.
bool read_all(const std::string& path, std::vector<uint8_t>& bytes, std::string& reason) {
  errno = 0;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    reason = errno ? std::strerror(errno) : "cannot open it";
    return false;
  }
  uint8_t buf[16384];
  for (;;) {
    const int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      int code = 0;
      const char* msg = gzerror(f, &code);
      // The message belongs to the gzFile, so it is copied into the string before gzclose frees
      // it.
      reason = code == Z_ERRNO ? std::strerror(errno) : msg;
      gzclose(f);
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    // The limit counts unpacked bytes and is tested after each block, so a small gzip file that
    // expands enormously is given up soon after 4 MB.
    if (bytes.size() > largest_font) {
      gzclose(f);
      reason = "it is far too large for a console font";
      return false;
    }
  }
  gzclose(f);
  return true;
}

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The font's own description of itself.
struct Psf {
  size_t glyphs = 0, glyph_bytes = 0, offset = 0;  // count, bytes each, where they start
  int width = 0, height = 0;
  std::vector<std::vector<char32_t>> unicode;      // per glyph: the single characters it shows
};

// Decodes one UTF-8 character of the PSF2 table at P (below END), moving P past it.
char32_t utf8_at(const uint8_t*& p, const uint8_t* end) {
  // P must be below END on entry. The lead byte gives the number of continuation bytes: E2 96 88
  // has two, keeps the low four bits (2), and becomes 2588h. A missing continuation byte ends the
  // character early, but P has still moved by at least one, so the table loop advances.
  const uint8_t c = *p++;
  if (c < 0x80) return c;
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char32_t v = c & (0x3F >> extra);
  for (int k = 0; k < extra && p < end && (*p & 0xC0) == 0x80; ++k) v = v << 6 | (*p++ & 0x3F);
  return v;
}

bool parse(const std::vector<uint8_t>& d, Psf& psf, std::string& reason) {
  const uint8_t* table = nullptr;
  bool psf2 = false;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    psf.glyphs = (d[2] & 1) ? 512 : 256;
    psf.glyph_bytes = d[3];
    psf.width = 8;
    psf.height = d[3];
    psf.offset = 4;
    if (!(d[2] & 0x06)) {
      reason = "it has no unicode table";
      return false;
    }
  } else if (d.size() >= 32 && le32(&d[0]) == 0x864AB572) {
    psf2 = true;
    psf.offset = le32(&d[8]);
    psf.glyphs = le32(&d[16]);
    psf.glyph_bytes = le32(&d[20]);
    psf.height = int(le32(&d[24]));
    psf.width = int(le32(&d[28]));
    if (!(le32(&d[12]) & 1)) {
      reason = "it has no unicode table";
      return false;
    }
  } else {
    reason = "it is not a PSF console font";
    return false;
  }
  // This must come before the size check below, which divides by glyph_bytes: past this point it
  // is 16, never zero.
  if (psf.width != 8 || psf.height != font_rows || psf.glyph_bytes != size_t(font_rows)) {
    reason = "its glyphs are " + std::to_string(psf.width) + "x" + std::to_string(psf.height) +
             ", not 8x16";
    return false;
  }
  // Dividing the space left, rather than multiplying the header's numbers, keeps a huge count from
  // overflowing. With offset 4 and 256 glyphs the file needs 4100 bytes: (4100 - 4) / 16 = 256.
  if (psf.glyphs < 256 || psf.offset > d.size() || psf.glyphs > d.size() ||
      (d.size() - psf.offset) / psf.glyph_bytes < psf.glyphs) {
    reason = "it is cut short or holds fewer than 256 glyphs";
    return false;
  }
  table = d.data() + psf.offset + psf.glyphs * psf.glyph_bytes;
  const uint8_t* end = d.data() + d.size();
  psf.unicode.assign(psf.glyphs, {});
  // A table that ends early leaves the remaining glyphs with empty lists; glyph_is_code then
  // refuses such a glyph among codes 1 to 255.
  for (size_t g = 0; g < psf.glyphs && table < end; ++g) {
    bool sequence = false;  // after the sequence mark, entries are combining sequences: skipped
    for (;;) {
      if (psf2) {
        if (table >= end) break;
        // FFh and FEh cannot occur in UTF-8, so they are tested before decoding: FFh ends the
        // glyph's entry, FEh starts its sequences.
        if (*table == 0xFF) { ++table; break; }
        if (*table == 0xFE) { ++table; sequence = true; continue; }
        const char32_t ch = utf8_at(table, end);
        if (!sequence) psf.unicode[g].push_back(ch);
      } else {
        if (table + 2 > end) { table = end; break; }
        const uint16_t v = uint16_t(table[0] | table[1] << 8);
        table += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) { sequence = true; continue; }
        if (!sequence) psf.unicode[g].push_back(v);
      }
    }
  }
  return true;
}

std::string hex(int v, int digits) {
  static const char* x = "0123456789ABCDEF";
  std::string s;
  for (int i = digits - 1; i >= 0; --i) s += x[(v >> (4 * i)) & 15];
  return s;
}

// True when the font puts the PC's character CODE at glyph CODE.
bool glyph_is_code(const Psf& psf, const std::vector<uint8_t>& d, int code) {
  if (code == 0) {
    // Code 0 is drawn blank; the table gives it some blank character or none.
    const uint8_t* g = d.data() + psf.offset;
    for (int r = 0; r < font_rows; ++r)
      if (g[r]) return false;
    return true;
  }
  const char32_t want = cp437_glyph(uint8_t(code)).unicode;
  for (char32_t ch : psf.unicode[size_t(code)])
    if (ch == want) return true;
  return false;
}
}  // namespace

std::string pc_font_path() {
  const char* env = std::getenv("WINSHOW_PC_FONT");
  if (env && *env) return env;
  return "/usr/share/consolefonts/default8x16.psf.gz";
}

bool load_pc_font(const std::string& path, PcFont& font, std::string& error) {
  std::vector<uint8_t> bytes;
  std::string reason;
  Psf psf;
  bool ok = read_all(path, bytes, reason) && parse(bytes, psf, reason);
  // A 512-glyph font is checked and copied for its first 256 glyphs alone.
  for (int code = 0; ok && code < 256; ++code) {
    if (!glyph_is_code(psf, bytes, code)) {
      reason = "its glyphs are not in the PC's order (glyph " + hex(code, 2) + "h is not U+" +
               hex(int(cp437_glyph(uint8_t(code)).unicode), 4) + ")";
      ok = false;
    }
  }
  if (!ok) {
    error = "winshow: cannot read the PC font " + path + ": " + reason +
            " (install the Debian package console-data)";
    return false;
  }
  // FONT is written after all checks have passed, so a failed load leaves it as it was.
  for (int code = 0; code < 256; ++code)
    std::memcpy(font.glyph[code], bytes.data() + psf.offset + size_t(code) * psf.glyph_bytes,
                font_rows);
  return true;
}
