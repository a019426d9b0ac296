// SPDX-License-Identifier: GPL-2.0-or-later
// The status bytes each platform's tty link must build from the modem
// lines, one table for every platform's fake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "ports/modem_lines.h"

struct ModemStatusCase {
  uint16_t port;
  unsigned lines;  // the named lines asserted
  uint8_t byte;
};

inline constexpr ModemStatusCase MODEM_STATUS_CASES[] = {
    // IBM PC: as the 8250's modem status register.
    {0x3FE, MODEM_NONE, 0x00},
    {0x3FE, MODEM_DSR, 0x20},
    {0x3FE, MODEM_CTS, 0x10},
    {0x3FE, MODEM_DSR | MODEM_CTS, 0x30},
    {0x3FE, MODEM_CARRIER, 0x80},
    {0x3FE, MODEM_RING, 0x40},
    {0x2FE, MODEM_DSR | MODEM_CTS | MODEM_CARRIER | MODEM_RING, 0xF0},
    // PC-9801: CD and CI read 0 when asserted; other lines do not show.
    {0x33, MODEM_NONE, 0xFF},
    {0x33, MODEM_CARRIER, 0xDF},
    {0x33, MODEM_RING, 0x7F},
    {0x33, MODEM_CARRIER | MODEM_RING, 0x5F},
    {0x33, MODEM_DSR | MODEM_CTS, 0xFF},
};

// The platform's line word with the named lines set, for its fake.
template <class Native, std::size_t N>
Native native_lines(unsigned named, const std::array<ModemLineNative<Native>, N>& natives) {
  Native lines = 0;
  for (const ModemLineNative<Native>& n : natives) {
    if (named & n.line) lines |= n.native;
  }
  return lines;
}
