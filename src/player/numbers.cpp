// Number lists.
#include "player/numbers.h"

int read_numbers(std::string_view text, int16_t* out, int max, size_t* stop) {
  size_t i = 0;
  int count = 0;
  while (count < max) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') break;
    // Unsigned, so a long number wraps modulo 65536: "70000" leaves 4464, and "40000" is stored as
    // -25536.
    uint16_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      value = uint16_t(value * 10 + (text[i++] - '0'));
    out[count++] = int16_t(negative ? uint16_t(-value) : value);
    if (i >= text.size() || text[i] != ',') break;
    // The comma is taken even when MAX is reached, so "5,6" with MAX 1 gives STOP 2, not 1.
    ++i;
  }
  if (stop) *stop = i;
  return count;
}
