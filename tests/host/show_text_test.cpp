// Show files between CP437 bytes and UTF-8 text: every code there and back, the UTF-8 that has
// no code, byte sequences that are not UTF-8, and the rule that tells a UTF-8 show from a CP437
// one. The UTF-8 written is read back with the C library's own decoder.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/tables/cp437.h"
#include "support/run_winshow.h"

namespace {
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// TEXT decoded by the C library in the C.UTF-8 locale; false when it is not valid UTF-8.
bool decode(const std::string& text, std::u32string& out) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) return false;
  locale_t old = uselocale(utf8);
  std::mbstate_t state{};
  bool ok = true;
  for (size_t at = 0; at < text.size();) {
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, text.data() + at, text.size() - at, &state);
    if (n == size_t(-1) || n == size_t(-2)) {
      ok = false;
      break;
    }
    out += char32_t(wc);
    at += n == 0 ? 1 : n;  // n == 0: the null character, one byte
  }
  uselocale(old);
  freelocale(utf8);
  return ok;
}

bool structure(int code) { return code == 0x00 || code == 0x0A || code == 0x0D || code == 0x1A; }
}  // namespace

TEST(ShowText, EveryCodeGoesToUtf8AndComesBackTheSame) {
  std::vector<uint8_t> all;
  for (int code = 0; code < 256; ++code) all.push_back(uint8_t(code));
  const std::string utf8 = cp437_to_utf8(all);
  std::u32string chars;
  ASSERT_TRUE(decode(utf8, chars)) << "not valid UTF-8";
  ASSERT_EQ(chars.size(), 256u);
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = chars[size_t(code)];
    if (structure(code)) {
      // The file's structure stays what it is: 00h, line feed, carriage return, end of file.
      EXPECT_EQ(ch, char32_t(code)) << "code " << code;
    } else {
      // Everything else is a character to see, never a control character.
      EXPECT_EQ(ch, cp437_glyph(uint8_t(code)).unicode) << "code " << code;
      EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) << "code " << code << " is U+" << std::hex << unsigned(ch);
    }
    EXPECT_TRUE(seen.insert(ch).second) << "code " << code << " shares its character";
  }
  EXPECT_EQ(chars[0x01], U'☺');
  EXPECT_EQ(chars[0x09], U'○');
  EXPECT_EQ(chars[0x7F], U'⌂');
  EXPECT_EQ(chars[0xB1], U'▒');
  EXPECT_EQ(chars[0xFF], U'\u00A0');

  const Cp437FromUtf8 back = utf8_to_cp437(bytes_of(utf8));
  EXPECT_EQ(back.bytes, all);
  EXPECT_TRUE(back.replacements.empty());
  // Each character alone, too (no state carried from one to the next).
  for (int code = 0; code < 256; ++code) {
    const std::string one = cp437_to_utf8(std::vector<uint8_t>{uint8_t(code)});
    EXPECT_EQ(utf8_to_cp437(bytes_of(one)).bytes, std::vector<uint8_t>{uint8_t(code)}) << code;
  }
}

TEST(ShowText, Utf8WithoutACodeBecomesAQuestionMarkNotedWithItsLine) {
  using P = Utf8Problem;
  struct Case {
    const char* what;
    std::string utf8, cp437;
    std::vector<Utf8Replacement> replaced;
  } cases[] = {
      {"accents", "caf\xC3\xA9 \xC3\x9C", "caf\x82 \x9A", {}},
      {"frames and shades", "\xE2\x95\x94\xE2\x95\x90\xE2\x96\x92", "\xC9\xCD\xB1", {}},
      {"controls stand for their codes", std::string("\t\x01\x7F\r\n\x1A", 6) + std::string(1, '\0'),
       std::string("\t\x01\x7F\r\n\x1A", 6) + std::string(1, '\0'), {}},
      {"a no-break space", "\xC2\xA0", "\xFF", {}},
      {"a byte-order mark at the start", "\xEF\xBB\xBFP 0", "P 0", {}},
      {"a byte-order mark later", "P\n\xEF\xBB\xBF", "P\n?", {{2, P::no_cp437_form, 0xFEFF}}},
      {"a snowman on line 3", "a\r\nb\n\xE2\x98\x83!", "a\r\nb\n?!", {{3, P::no_cp437_form, 0x2603}}},
      {"an emoji", "\xF0\x9F\x98\x80", "?", {{1, P::no_cp437_form, 0x1F600}}},
      {"the glyphs of the structure codes", "\xE2\x97\x99\xE2\x99\xAA\xE2\x86\x92", "???",
       {{1, P::structure_code, 0x25D9}, {1, P::structure_code, 0x266A}, {1, P::structure_code, 0x2192}}},
      {"a lone CP437 byte", "x\xB1y", "x?y", {{1, P::not_utf8, 0xB1}}},
      {"an overlong slash", "\xC0\xAF", "??", {{1, P::not_utf8, 0xC0}, {1, P::not_utf8, 0xAF}}},
      {"a surrogate", "\xED\xA0\x80", "???",
       {{1, P::not_utf8, 0xED}, {1, P::not_utf8, 0xA0}, {1, P::not_utf8, 0x80}}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????",
       {{1, P::not_utf8, 0xF4}, {1, P::not_utf8, 0x90}, {1, P::not_utf8, 0x80}, {1, P::not_utf8, 0x80}}},
      {"cut short at the end", "\n\xE2\x98", "\n??", {{2, P::not_utf8, 0xE2}, {2, P::not_utf8, 0x98}}},
  };
  for (const Case& c : cases) {
    const Cp437FromUtf8 got = utf8_to_cp437(bytes_of(c.utf8));
    EXPECT_EQ(std::string(got.bytes.begin(), got.bytes.end()), c.cp437) << c.what;
    ASSERT_EQ(got.replacements.size(), c.replaced.size()) << c.what;
    for (size_t i = 0; i < c.replaced.size(); ++i) {
      EXPECT_EQ(got.replacements[i].line, c.replaced[i].line) << c.what << " #" << i;
      EXPECT_EQ(got.replacements[i].problem, c.replaced[i].problem) << c.what << " #" << i;
      EXPECT_EQ(unsigned(got.replacements[i].ch), unsigned(c.replaced[i].ch)) << c.what << " #" << i;
    }
  }
}

TEST(ShowText, AShowIsTakenForUtf8WhenItIsValidUtf8WithAMultiByteCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    int line;  // the first line with a multi-byte character, 0: not UTF-8 text
  } cases[] = {
      {"empty", "", 0},
      {"plain ASCII", "P 0\nLAC 1,Hello\n", 0},
      {"UTF-8 on line 2", "P 0\nLAC 1,caf\xC3\xA9\n", 2},
      {"a byte-order mark", "\xEF\xBB\xBFP 0\n", 1},
      {"CP437 frames", "LAL 1,1,\xC9\xCD\xCD\xBB\n", 0},
      {"a CP437 backdrop", "B \xB1,1,7\n", 0},
      {"UTF-8 and one CP437 byte", "\xC3\xA9\n\xB1\n", 0},
      // Two CP437 characters can make a valid pair (┬┐ is C2h BFh, U+00BF); a show made only of
      // such pairs is taken for UTF-8, so it is told, and it still plays as its bytes.
      {"a CP437 pair that is valid UTF-8", "\xC2\xBF\n", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_multibyte_line(bytes_of(c.bytes)), c.line) << c.what;
  // No show that comes with winshow is taken for UTF-8.
  std::vector<std::string> shows = {std::string(WINSHOW_SOURCE_DIR) + "/examples/demo/install.win"};
  for (const auto& e : std::filesystem::directory_iterator(std::string(WINSHOW_TESTS_DIR) + "/golden/shows"))
    shows.push_back((e.path() / "install.win").string());
  for (const std::string& path : shows) {
    const std::string text = read_file(path);
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(utf8_multibyte_line(bytes_of(text)), 0) << path;
  }
}
