// Number lists of script lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/numbers.h"

namespace {
std::vector<int> numbers(const std::string& text, int max = 11) {
  int16_t out[12];
  for (int16_t& v : out) v = 12345;  // a sentinel: nothing past the numbers read is written
  int n = read_numbers(text, out, max);
  std::vector<int> got(out, out + n);
  for (int i = n; i < 12; ++i) EXPECT_EQ(out[i], 12345) << "\"" << text << "\" wrote slot " << i;
  return got;
}
}  // namespace

TEST(ScriptNumbers, ListsOfSignedDecimalNumbers) {
  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"5", {5}},
      {"0,1,2,3,4,5,6,7,8,9,10", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"-3,+4,7", {-3, 4, 7}},
      {"007,-0", {7, 0}},
      // White space before a number, after a comma too.
      {"   12", {12}},
      {"\t\t9", {9}},
      {"1, 2,\t3, \t -4", {1, 2, 3, -4}},
      // White space before a comma ends the list.
      {"1 ,2", {1}},
      {"1\t,2", {1}},
      // Single commas only.
      {"1,,2", {1}},
      {"1, ,2", {1}},
      {",1", {}},
      {"1,", {1}},
      // The sign goes right before the digits, and only one.
      {"- 3", {}},
      {"+-3", {}},
      {"--3", {}},
      {"4,-", {4}},
      // Reading stops at the first character that does not fit.
      {"12abc", {12}},
      {"12,abc,3", {12}},
      {"1.5,2", {1}},
      {"3,4\n", {3, 4}},
      {"3,4 5", {3, 4}},
      {"abc", {}},
      {"", {}},
      {"\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(c.text), c.want) << "\"" << c.text << "\"";
}

TEST(ScriptNumbers, ValuesWrapAsSixteenBitNumbers) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"32767", 32767},   {"32768", -32768}, {"-32768", -32768}, {"-32769", 32767},
      {"65535", -1},      {"65536", 0},      {"65537", 1},       {"70000", 4464},
      {"-65535", 1},      {"100000", -31072}, {"123456789", -13035},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(c.text), std::vector<int>{c.want}) << c.text;
}

TEST(ScriptNumbers, AtMostTheNumbersAsked) {
  EXPECT_EQ(numbers("3,4,5,6", 2), (std::vector<int>{3, 4}));
  EXPECT_EQ(numbers("3,4,5,6", 1), (std::vector<int>{3}));
  EXPECT_EQ(numbers("3,4,5,6", 0), std::vector<int>{});
}
