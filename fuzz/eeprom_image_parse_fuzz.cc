// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary file contents to the image file parser: it must never
// crash, never report more than 896 numbers, place every refusal inside the
// text, and every image it accepts must survive the writer and the parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/eeprom_image_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto separators : {ImageSeparators::load, ImageSeparators::verify}) {
    const ImageParse parse = eeprom_image_parse(text, separators);
    if (parse.count < 0 || parse.count > EEPROM_SIZE) std::abort();
    if (!parse.ok) {
      if (parse.line < 1 || parse.column < 1 || parse.error.empty()) std::abort();
      if (parse.error.find('\n') != std::string::npos) std::abort();
      continue;
    }
    EepromImage image{};
    for (int a = 0; a < parse.count; ++a) image[a] = static_cast<uint8_t>(parse.values[a]);
    const ImageParse again = eeprom_image_parse(eeprom_image_format(image), separators);
    if (!again.ok || again.count != EEPROM_SIZE) std::abort();
    for (int a = 0; a < EEPROM_SIZE; ++a) {
      if (again.values[a] != image[a]) std::abort();
    }
  }
  return 0;
}
