// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/version_error.h"

#include <cstdint>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

struct ErrorFlag {
  uint8_t mask;  // in the high byte of the identification word
  const char* message;
};

constexpr ErrorFlag ERROR_FLAGS[] = {
    {0x01, "   fh out of range (under)\n"},     {0x02, "   fh out of range ( over)\n"},
    {0x04, "   fv out of range (under)\n"},     {0x08, "   fv out of range ( over)\n"},
    {0x10, "   fv is very high frequency\n"},   {0x20, "   No H.Flyback pulse\n"},
    {0x40, "   Power on EEPROM check error\n"}, {0x80, "   No V.Flyback pulse\n"},
};

}  // namespace

void version_error_show() {
  screen_help_show(HelpScreen::version_error);
  uint16_t word = 0;
  monitor_read(IDENTITY_READ, IDENTIFICATION_WORD, word);  // given up: ffff, all flags set
  const unsigned version_times_ten = word & 0xFF;
  const unsigned errors = word >> 8;

  console_printf("ID DATA = %xh      ", static_cast<unsigned>(word));
  // The low byte is ten times the version number.
  console_printf("Version No. %.1f\n", static_cast<float>(version_times_ten) * 0.1f);
  console_printf("err code = %xh\n\n", errors);
  for (const ErrorFlag& flag : ERROR_FLAGS) {
    if (errors & flag.mask) console_write(flag.message);
  }
  wait_any_key();
}
