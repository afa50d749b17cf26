// Number lists of script lines: decimal integers, each after optional blanks or tabs and an
// optional sign, separated by single commas ("3, -4,5"). A comma must follow its number at
// once; reading stops at the first character that does not fit. Values are 16-bit signed and
// wrap as 16-bit arithmetic does.
#pragma once

#include <cstdint>
#include <string_view>

// Reads up to MAX numbers from the start of TEXT into OUT; gives how many it read. STOP, when
// given, gets the index of the first character the reading did not take.
int read_numbers(std::string_view text, int16_t* out, int max, size_t* stop = nullptr);
