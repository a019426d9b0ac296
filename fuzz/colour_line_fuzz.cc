// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the color.dat line parser as one kept line (at
// most 79 characters, as the file is read): it must never crash, and what it
// gives back must stay inside its fields.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "video/colour_temp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char line[COLOUR_LINE_SIZE] = {};
  std::memcpy(line, data, size < COLOUR_LINE_SIZE - 1 ? size : COLOUR_LINE_SIZE - 1);
  const CoefficientLine parsed = colour_coefficient_line_parse(line);
  if (parsed.count < 0 || parsed.count > COEFFICIENT_COUNT) std::abort();
  if (std::memchr(parsed.name, '\0', sizeof parsed.name) == nullptr) std::abort();
  for (int i = 0; i < parsed.count; ++i) {
    if (!std::isfinite(parsed.k[i])) std::abort();
    (void)colour_product(255, parsed.k[i]);
  }
  return 0;
}
