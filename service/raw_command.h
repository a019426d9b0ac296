// The raw command screen: sends any command with any parameter and value
// typed in hexadecimal, and shows what a read returns.
#pragma once

#include <cstdint>

// Lines longer than this before the Enter are asked for again.
inline constexpr int RAW_LINE_LENGTH = 13;

enum class RawParse { number, none, refused };
// A hexadecimal number at the start of a typed line (blanks and a 0x before
// it allowed, anything after it ignored); refused when it does not fit 16
// bits. The line ends at its "\n" (or a NUL).
RawParse raw_command_parse_hex(const char* line, uint16_t& out);

// Runs until the command ff.
void raw_command_screen();
