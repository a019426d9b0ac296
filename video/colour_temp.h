// SPDX-License-Identifier: GPL-2.0-or-later
// The colour-temperature calculation: derives the stored ABL and sub-contrast
// of colour temperatures 1 to 3 and USER from the reference (0) with the
// coefficients of color.dat, and the parser of one line of that file.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "link/eeprom.h"
#include "shell/data_files.h"

inline constexpr int COLOUR_LINE_SIZE = DATA_LINE_LENGTH + 1;  // a kept line and the NUL
inline constexpr int COEFFICIENT_COUNT = 4;                    // R, G, B sub-contrast, ABL

struct CoefficientLine {
  bool comment = false;  // first character "#"
  // The first word, cut as the colour names are cut; empty when there is none.
  char name[COLOUR_NAME_SLOT] = {};
  float k[COEFFICIENT_COUNT] = {};  // the numbers after it, as 32-bit floats
  int count = 0;                    // how many leading numbers were read (0 to 4)
};

// Reads one line as "%s %f %f %f %f". A number that is not finite ends the
// numbers, as a word that is not a number does. Pure: no I/O.
CoefficientLine colour_coefficient_line_parse(const char* line);

// Colour temperatures 1, 2, 3 and USER, each at index c - 1.
inline constexpr int COLOUR_DERIVED_COUNT = 4;

struct CoefficientSet {
  std::array<float, COEFFICIENT_COUNT> k{};
  std::array<bool, COEFFICIENT_COUNT> given{};
};

// The coefficient sets color.dat gives for the names in colour_temp_names
// (the first five lines that are not comments).
std::array<CoefficientSet, COLOUR_DERIVED_COUNT> colour_coefficients_read(std::FILE* file);

// reference x coefficient, formed in double precision from the 32-bit float,
// truncated toward zero and held in 0..255.
uint16_t colour_product(uint16_t reference, float coefficient);

// Writes EEPROM 0x74..0x7F, 0x91..0x93 and 0x70 from the reference bytes
// 0x71..0x73 and 0x90; prints a "*" after each step. No DAC is touched.
// False when there is no color.dat to work from (the screen says so). Adds
// the bytes the link gave up on, read or written, to given_up.
bool colour_temp_calculate(EepromFailures& given_up);
