// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/hex_scan.h"

// Reads hexadecimal text under a limit. hex_scan_answer finds where the digits start and passes
// the rest to hex_scan_digits, which tests characters with hex_digit and applies the limit; the
// start is then added back so that end counts from the line.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

HexScan hex_scan_digits(std::string_view text, uint32_t limit, HexOverflow overflow) {
  HexScan scan;
  uint64_t value = 0;
  for (; scan.end < text.size() && hex_digit(text[scan.end]) >= 0; ++scan.end) {
    value = value * 16 + static_cast<uint64_t>(hex_digit(text[scan.end]));
    if (value <= limit) continue;
    if (overflow == HexOverflow::refuse) {
      scan.result = HexScan::too_large;
      return scan;
    }
    // Held back here, value fits 32 bits before the next multiplication, so no length of input
    // overflows the 64 bits.
    value = limit;
  }
  if (scan.end == 0) return scan;
  scan.result = HexScan::number;
  scan.value = static_cast<uint32_t>(value);
  return scan;
}

HexScan hex_scan_answer(const char* line, uint32_t limit, HexOverflow overflow) {
  // The line as far as its end: a typed line need not hold a NUL.
  size_t length = 0;
  while (line[length] != '\n' && line[length] != '\0') ++length;
  const std::string_view text(line, length);
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) start = length;
  if (text.substr(start, 2) == "0x" || text.substr(start, 2) == "0X") {
    // Without a digit behind it, 0x is not skipped: "0xg" reads as 0 and ends at the x.
    if (start + 2 < length && hex_digit(text[start + 2]) >= 0) start += 2;
  }
  HexScan scan = hex_scan_digits(text.substr(start), limit, overflow);
  scan.end += start;
  return scan;
}
