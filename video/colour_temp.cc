// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/colour_temp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "link/eeprom.h"
#include "shell/data_files.h"
#include "terminal/console.h"

namespace {

constexpr int DERIVED_COUNT = COLOUR_DERIVED_COUNT;
constexpr int USER_INDEX = 3;
constexpr int ABL_CHANNEL = 3;
constexpr int LINES_USED = 5;  // non-comment lines; later ones are not read
constexpr uint16_t LARGEST_SUBCONT = 0x70;

// The reference bytes, in channel order R, G, B sub-contrast, ABL.
constexpr std::array<uint16_t, COEFFICIENT_COUNT> REFERENCE_BYTES = {0x71, 0x72, 0x73, 0x90};

struct DerivedBytes {
  std::array<uint16_t, COEFFICIENT_COUNT> address;
  int channels;
};

// Written in this order for each colour temperature; USER has no ABL.
constexpr std::array<DerivedBytes, DERIVED_COUNT> DERIVED_BYTES = {{
    {{0x74, 0x75, 0x76, 0x91}, 4},
    {{0x77, 0x78, 0x79, 0x92}, 4},
    {{0x7A, 0x7B, 0x7C, 0x93}, 4},
    {{0x7D, 0x7E, 0x7F, 0x00}, 3},
}};

constexpr std::array<const char*, COEFFICIENT_COUNT> CHANNEL_NAMES = {"R SUBCONT", "G SUBCONT",
                                                                      "B SUBCONT", "ABL"};

}  // namespace

// A line goes to the first of names 1 to 4 that equals its name exactly; the
// reference line and lines naming nothing else are passed over.
std::array<CoefficientSet, COLOUR_DERIVED_COUNT> colour_coefficients_read(std::FILE* file) {
  std::array<CoefficientSet, COLOUR_DERIVED_COUNT> sets{};
  // Lines as the colour names were taken from them: cut, never split.
  char line[COLOUR_LINE_SIZE];
  int taken = 0;
  while (taken < LINES_USED && data_file_read_line(file, line, sizeof line)) {
    const CoefficientLine parsed = colour_coefficient_line_parse(line);
    if (parsed.comment) continue;
    ++taken;
    if (parsed.name[0] == '\0') continue;
    for (int d = 0; d < DERIVED_COUNT; ++d) {
      if (std::strcmp(parsed.name, colour_temp_names[d + 1]) != 0) continue;
      for (int j = 0; j < parsed.count; ++j) {
        sets[d].k[j] = parsed.k[j];
        sets[d].given[j] = true;
      }
      break;
    }
  }
  return sets;
}

CoefficientLine colour_coefficient_line_parse(const char* line) {
  CoefficientLine parsed;
  if (line[0] == '#') {
    parsed.comment = true;
    return parsed;
  }
  // The first word, as "%s" takes it, cut like the names taken at start-up so
  // that a long name still finds its line; the numbers follow the whole word.
  const char* at = line;
  while (*at != '\0' && std::isspace(static_cast<unsigned char>(*at))) ++at;
  size_t length = 0;
  while (at[length] != '\0' && !std::isspace(static_cast<unsigned char>(at[length]))) ++length;
  if (length == 0) return parsed;
  std::snprintf(parsed.name, sizeof parsed.name, "%.*s", static_cast<int>(length), at);
  float k[COEFFICIENT_COUNT] = {};
  const int numbers =
      std::max(0, std::sscanf(at + length, "%f %f %f %f", &k[0], &k[1], &k[2], &k[3]));
  while (parsed.count < numbers && std::isfinite(k[parsed.count])) {
    parsed.k[parsed.count] = k[parsed.count];
    ++parsed.count;
  }
  return parsed;
}

uint16_t colour_product(uint16_t reference, float coefficient) {
  const double product = static_cast<double>(reference) * static_cast<double>(coefficient);
  // Held in range rather than wrapped: a byte that wrapped would turn a bright
  // colour dark.
  if (!(product > 0.0)) return 0;
  if (product >= 255.0) return 255;
  return static_cast<uint16_t>(product);
}

bool colour_temp_calculate(EepromFailures& given_up) {
  std::FILE* file = data_file_open("color.dat");
  if (!file) {
    console_write("make [COLOR.DAT] !!!\n");
    wait_any_key();
    return false;
  }
  const std::array<CoefficientSet, DERIVED_COUNT> sets = colour_coefficients_read(file);
  std::fclose(file);

  std::array<uint16_t, COEFFICIENT_COUNT> reference{};
  for (int j = 0; j < COEFFICIENT_COUNT; ++j) {
    const EepromRead read = eeprom_read_result(REFERENCE_BYTES[j], 0xFF);
    reference[j] = read.value;
    given_up += read.result;
  }

  uint16_t largest = std::max({reference[0], reference[1], reference[2]});
  std::array<bool, DERIVED_COUNT> incomplete{};
  for (int d = 0; d < DERIVED_COUNT; ++d) {
    const DerivedBytes& bytes = DERIVED_BYTES[d];
    for (int j = 0; j < bytes.channels; ++j) {
      const bool counts_for_largest = d != USER_INDEX && j != ABL_CHANNEL;
      uint16_t value = 0;
      if (sets[d].given[j]) {
        value = colour_product(reference[j], sets[d].k[j]);
        given_up += eeprom_write(bytes.address[j], 0xFF, value);
      } else {
        // No coefficient: the stored byte stays, and still counts for 0x70.
        incomplete[d] = true;
        if (counts_for_largest) {
          const EepromRead read = eeprom_read_result(bytes.address[j], 0xFF);
          value = read.value;
          given_up += read.result;
        }
      }
      if (counts_for_largest) largest = std::max(largest, value);
    }
    console_putc('*');
  }
  given_up += eeprom_write(LARGEST_SUBCONT, 0xFF, largest);
  console_putc('*');

  bool first_message = true;
  for (int d = 0; d < DERIVED_COUNT; ++d) {
    if (!incomplete[d]) continue;
    if (first_message) console_putc('\n');
    first_message = false;
    console_printf(" Color temp %d [%s] : no coefficient in COLOR.DAT for", d + 1,
                   colour_temp_names[d + 1]);
    for (int j = 0; j < DERIVED_BYTES[d].channels; ++j) {
      if (!sets[d].given[j]) console_printf(" %s", CHANNEL_NAMES[j]);
    }
    console_write(", not changed !!\n");
  }
  return true;
}
