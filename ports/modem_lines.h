// SPDX-License-Identifier: GPL-2.0-or-later
// How each PC type's control and status ports map onto a serial port's
// modem-control lines, for every platform's tty link: a write to a control
// port sets or clears RTS, a read of a status port is a byte built from the
// input lines asserted. A platform supplies only its system calls, its
// constant for each named line and its default device names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The input lines by name, as a set of bits.
enum ModemLine : unsigned {
  MODEM_NONE = 0,
  MODEM_CARRIER = 1U << 0,
  MODEM_RING = 1U << 1,
  MODEM_DSR = 1U << 2,
  MODEM_CTS = 1U << 3,
};

struct ModemLineBit {
  ModemLine line;  // MODEM_NONE for none
  uint8_t bit;     // the status bit an asserted line flips
};

struct ModemLineMap {
  uint16_t control_port;
  uint8_t rts_bit;  // the bit of a written value that is RTS
  uint16_t status_port;
  uint8_t idle;  // the status byte while no input line is asserted
  std::array<ModemLineBit, 4> inputs;
  // Without --device: the platform's first (1) or second (2) serial port;
  // 0: it must be given.
  int serial_port;
};

// The IBM PC rows read like the 8250's modem status register (CD 0x80,
// RI 0x40, DSR 0x20, CTS 0x10); the PC-9801 row like the 8255 system port,
// whose CD (0x20) and CI (0x80) inputs read 0 when asserted.
inline constexpr std::array<ModemLineMap, 3> MODEM_LINE_MAPS = {{
    {0x32, 0x20, 0x33, 0xFF, {{{MODEM_CARRIER, 0x20}, {MODEM_RING, 0x80}, {}, {}}}, 0},
    {0x3FC,
     0x02,
     0x3FE,
     0x00,
     {{{MODEM_CARRIER, 0x80}, {MODEM_RING, 0x40}, {MODEM_DSR, 0x20}, {MODEM_CTS, 0x10}}},
     1},
    {0x2FC,
     0x02,
     0x2FE,
     0x00,
     {{{MODEM_CARRIER, 0x80}, {MODEM_RING, 0x40}, {MODEM_DSR, 0x20}, {MODEM_CTS, 0x10}}},
     2},
}};

// The map whose control_port or status_port (as field says) is port.
constexpr const ModemLineMap* modem_line_map(uint16_t ModemLineMap::*field, uint16_t port) {
  for (const ModemLineMap& map : MODEM_LINE_MAPS) {
    if (map.*field == port) return &map;
  }
  return nullptr;
}

// A platform's constant for a named line.
template <class Native>
struct ModemLineNative {
  ModemLine line;
  Native native;
};

// The named lines set in a platform's line word.
template <class Native, std::size_t N>
constexpr unsigned modem_lines_named(Native lines,
                                     const std::array<ModemLineNative<Native>, N>& natives) {
  unsigned named = MODEM_NONE;
  for (const ModemLineNative<Native>& n : natives) {
    if (lines & n.native) named |= n.line;
  }
  return named;
}

// What a write of value to port asks of RTS; nothing when port is no control port.
constexpr std::optional<bool> modem_port_out(uint16_t port, uint8_t value) {
  const ModemLineMap* map = modem_line_map(&ModemLineMap::control_port, port);
  if (!map) return std::nullopt;
  return (value & map->rts_bit) != 0;
}

// The byte a read of port gives: 0xFF for no status port; otherwise built
// from read_lines() (the named lines asserted, or nothing when they cannot
// be read: then no line reads as asserted and the link times out).
// read_lines is called only for a status port.
template <class ReadLines>
uint8_t modem_port_in(uint16_t port, ReadLines read_lines) {
  const ModemLineMap* map = modem_line_map(&ModemLineMap::status_port, port);
  if (!map) return 0xFF;
  const std::optional<unsigned> lines = read_lines();
  uint8_t byte = map->idle;
  if (!lines) return byte;
  for (const ModemLineBit& input : map->inputs) {
    if (input.line && (*lines & input.line)) byte ^= input.bit;
  }
  return byte;
}
