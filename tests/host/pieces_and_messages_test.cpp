// Show files converted a piece at a time give exactly what the whole text at once gives, however
// the pieces fall; and what a message quotes is escaped where it could act on a terminal.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/tables/cp437.h"
#include "host/tables/shown_text.h"

namespace {
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// TEXT cut at random places into pieces, handed to TAKE in order.
template <typename Take>
void in_pieces(const std::vector<uint8_t>& text, std::mt19937& random, Take take) {
  size_t at = 0;
  while (at < text.size()) {
    const size_t n = std::min(text.size() - at, size_t(random() % 5));
    take(std::span<const uint8_t>(text.data() + at, n));
    at += n;
  }
}
}  // namespace

TEST(ShowTextInPieces, EveryCutGivesTheWholeTextsBytesReplacementsAndVerdict) {
  // UTF-8 of every length, characters without a code, structure glyphs, stray and cut bytes,
  // a byte-order mark, line feeds: each cut at random places many times.
  const std::string samples[] = {
      "\xEF\xBB\xBF" "B \xE2\x96\x92,1,7\nLAC 1,\xE2\x98\x83 snow\n",
      "\xEF\xBB",
      "\xEF",
      "plain\nascii\n",
      "\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80\n\x80\xC3(\xE2\x82\n\xE2\x97\x99\xE2\x99\xAA\xED\xA0\x80",
      "\xF4\x90\x80\x80 \xC0\xAF \xE2\x82\xAC",
      std::string(30, '\xE2') + "\n\xE2\x82",
  };
  std::mt19937 random(7);
  for (const std::string& sample : samples) {
    const std::vector<uint8_t> text = bytes_of(sample);
    const Cp437FromUtf8 whole = utf8_to_cp437(text);
    const int whole_line = utf8_multibyte_line(text);
    for (int round = 0; round < 200; ++round) {
      Utf8ToCp437Stream stream;
      Utf8MultibyteSniffer sniffer;
      std::vector<uint8_t> out;
      in_pieces(text, random, [&](std::span<const uint8_t> piece) {
        stream.take(piece, out);
        sniffer.take(piece);
      });
      stream.end(out);
      ASSERT_EQ(out, whole.bytes) << sample;
      ASSERT_EQ(stream.replacement_count(), whole.replacements.size()) << sample;
      for (size_t i = 0; i < stream.first_replacements().size(); ++i) {
        EXPECT_EQ(stream.first_replacements()[i].line, whole.replacements[i].line) << sample;
        EXPECT_EQ(stream.first_replacements()[i].ch, whole.replacements[i].ch) << sample;
      }
      ASSERT_EQ(sniffer.multibyte_line(), whole_line) << sample;
    }
  }
}

TEST(ShowTextInPieces, OnlyTheFirstReplacementsAreKeptAndTheRestCounted) {
  const std::vector<uint8_t> text(100000, 0xFF);  // no byte of it is UTF-8
  Utf8ToCp437Stream stream;
  std::vector<uint8_t> out;
  stream.take(text, out);
  stream.end(out);
  EXPECT_EQ(out, std::vector<uint8_t>(100000, '?'));
  EXPECT_EQ(stream.first_replacements().size(), Utf8ToCp437Stream::kept_replacements);
  EXPECT_EQ(stream.replacement_count(), 100000u);
  EXPECT_TRUE(stream.any_not_utf8());
}

TEST(ShownText, ControlsAndStrayBytesAreEscapedPrintableTextIsNot) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain /path/to a file", "plain /path/to a file"},
      {"\x1b[31mred\x07", "\\x1B[31mred\\x07"},
      {"caf\xC3\xA9 \xE2\x96\x92 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x96\x92 \xF0\x9F\x98\x80"},
      {"\x9b" "2J", "\\x9B2J"},            // an 8-bit CSI
      {"\xC2\x9B" "2J", "\\xC2\\x9B2J"},   // the same CSI in UTF-8
      {"\xC3(", "\\xC3("},                 // a sequence cut short
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},  // a surrogate
      {"del\x7F", "del\\x7F"},
      {"two\nlines", "two\\x0Alines"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_text(c.in), c.out) << c.out;
  EXPECT_EQ(shown_text("two\nlines\x1b", true), "two\nlines\\x1B");
}
