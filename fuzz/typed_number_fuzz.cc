// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary keyboard input to the line reader and the number readers
// of typed answers: the "%x" addresses and data of direct access, the raw
// command's 16-bit numbers, the DDC EDID screen's decimals, the command-line
// PC type and the PC type prompt's "%d". The first byte picks the buffer a
// screen would read into. Nothing may be stored past a buffer, every line
// must end in its "\n", and the readers that share a syntax must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "console/hex_scan.h"
#include "console/screen.h"
#include "service/ddc_edid.h"
#include "service/raw_command.h"
#include "shell/pc_type.h"
#include "shell/startup.h"
#include "terminal/console.h"
#include "tests/support/script_console.h"

namespace {

// The line buffers of the screens: raw command, PC type, direct access and
// EDID, image names.
constexpr size_t BUFFER_SIZES[] = {RAW_LINE_LENGTH + 3, 10, 81, 256};
constexpr int LINE_LIMIT = 64;

void check_line(const char* line, size_t size) {
  const char* end = static_cast<const char*>(std::memchr(line, '\n', size));
  if (!end) std::abort();

  // The raw command's refusal past 16 bits and direct access's 32-bit hold
  // read the same numbers.
  const HexScan raw = hex_scan_answer(line, 0xFFFF, HexOverflow::refuse);
  const HexScan held = hex_scan_answer(line, 0xFFFFFFFF, HexOverflow::saturate);
  if ((raw.result == HexScan::none) != (held.result == HexScan::none)) std::abort();
  if (raw.result == HexScan::number && held.value != raw.value) std::abort();
  if (raw.result == HexScan::too_large && held.value <= 0xFFFF) std::abort();
  if (held.result == HexScan::number && held.end > static_cast<size_t>(end - line)) std::abort();

  // A PC type the command line takes is the number the EDID reader sees.
  const std::optional<uint32_t> decimal = typed_decimal(line);
  const std::string text(line, end);
  const size_t first = text.find_first_not_of(" \t\r\v\f");
  size_t digits = 0;
  if (first != std::string::npos) {
    size_t at = first + (text[first] == '+' || text[first] == '-');
    while (at + digits < text.size() && text[at + digits] >= '0' && text[at + digits] <= '9') {
      ++digits;
    }
  }
  if ((digits > 0) != decimal.has_value()) std::abort();
  if (const auto type = pc_type_parse(text);
      type && *decimal != static_cast<uint32_t>(pc_type_number(*type) - '0')) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t buffer_size = BUFFER_SIZES[data[0] % std::size(BUFFER_SIZES)];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  ScriptConsole lines(input);
  console_install(&lines);
  try {
    for (int n = 0; n < LINE_LIMIT; ++n) {
      // Exactly the buffer's size, so a byte past it is caught.
      std::unique_ptr<char[]> line(new char[buffer_size]);
      input_line(line.get(), buffer_size);
      check_line(line.get(), buffer_size);
    }
  } catch (const InputEnded&) {
  }

  ScriptConsole prompt(input);
  console_install(&prompt);
  try {
    for (int n = 0; n < LINE_LIMIT; ++n) {
      (void)read_typed_number();
      console_discard_begun_line();
    }
  } catch (const InputEnded&) {
  }
  console_install(nullptr);
  return 0;
}
