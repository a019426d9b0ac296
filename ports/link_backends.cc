// SPDX-License-Identifier: GPL-2.0-or-later
// The one table of link backends. The only file that knows them all, and so
// the only file outside sim/ that includes it.
#include <array>

#include "ports/bridge_link.h"
#include "ports/io_ports.h"
#include "ports/link_backend.h"
#include "ports/tty_ports.h"
#include "sim/sim_backend.h"

namespace {

constexpr std::array<LinkBackendRow, 4> LINK_BACKENDS = {{
    {"sim", "simulated monitor", sim_backend_open},
    {"tty", "a serial device's modem-control lines", tty_backend_open},
    {"ioport", "the UART registers of COM1 and COM2 (x86 Linux, root)", io_backend_open},
    {"bridge", "the bridge board on a USB serial device (--device)", bridge_backend_open},
}};

}  // namespace

std::span<const LinkBackendRow> link_backends() { return LINK_BACKENDS; }
