// SPDX-License-Identifier: GPL-2.0-or-later
// The ioport link: the 8250 UART registers of COM1 and COM2 by direct port
// I/O (x86 Linux). Root is needed for the port access only and is given up
// before the program opens any file; no port outside the two UARTs is touched.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys.h"
#include "ports/link_backend.h"

struct IoPortRange {
  uint16_t base;
  uint16_t count;
  const char* name;
};

inline constexpr std::array<IoPortRange, 2> IO_PORT_RANGES = {{
    {0x3F8, 8, "COM1"},
    {0x2F8, 8, "COM2"},
}};

// True for a port of COM1's or COM2's UART.
bool io_port_allowed(uint16_t port);

// Gains access to both UARTs, prepares the exchange priority and drops root,
// in that order, through the installed system layer. Null with a one-line
// message; a device is refused (the PC type chooses the COM port).
std::unique_ptr<LinkBackend> io_backend_open(const LinkOptions& options, std::string& error);
