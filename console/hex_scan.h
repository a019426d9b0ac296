// SPDX-License-Identifier: GPL-2.0-or-later
// Hexadecimal numbers read one way for every typed answer and image file;
// what becomes of a number past its limit is the caller's choice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The value of a hexadecimal digit; -1 for any other character.
int hex_digit(char c);

enum class HexOverflow : uint8_t {
  saturate,  // the number stays at the limit, as "%x" holds one too wide for it
  refuse,    // the number is too_large
};

struct HexScan {
  enum Result : uint8_t { number, none, too_large };
  Result result = none;
  uint32_t value = 0;  // number: what was read (with saturate, at most the limit)
  size_t end = 0;      // offset of the first character not read
};

// The hexadecimal digits at the start of text, up to its end or the first
// other character; none when it starts with none. With refuse, reading
// stops at the digit that takes the number past limit.
HexScan hex_scan_digits(std::string_view text, uint32_t limit, HexOverflow overflow);

// A typed answer as "%x" reads it: blanks and tabs skipped, a 0x before a
// digit, then the digits; anything after them ignored. The line ends at its
// "\n" (or a NUL), and end counts from the line's start.
HexScan hex_scan_answer(const char* line, uint32_t limit, HexOverflow overflow);
