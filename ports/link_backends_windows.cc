// SPDX-License-Identifier: GPL-2.0-or-later
// The one table of link backends, Windows' rows: the same names, in the same
// order, as on Linux; the tty and bridge links on COM ports.
#include <array>

#include "ports/bridge_link.h"
#include "ports/link_backend.h"
#include "ports/tty_ports_windows.h"
#include "sim/sim_backend.h"

namespace {

// Windows lets no program at the UART's registers: the COM port's own
// driver speaks to them, and --link=tty reaches the same lines through it.
std::unique_ptr<LinkBackend> io_backend_refuse(const LinkOptions&, std::string& error) {
  error =
      "--link=ioport is not available on Windows, which gives no program the UART's I/O ports: "
      "use --link=tty (COM1 or COM2, or --device=COMn) for the same lines through the port's "
      "driver";
  return nullptr;
}

constexpr std::array<LinkBackendRow, 4> LINK_BACKENDS = {{
    {"sim", "simulated monitor", sim_backend_open},
    {"tty", "a COM port's modem-control lines", tty_backend_open},
    {"ioport", "the UART registers of COM1 and COM2 (x86 Linux, root; not on Windows)",
     io_backend_refuse},
    {"bridge", "the bridge board on a USB serial port (--device=COMn)", bridge_backend_open},
}};

}  // namespace

std::span<const LinkBackendRow> link_backends() { return LINK_BACKENDS; }
