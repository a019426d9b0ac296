// SPDX-License-Identifier: GPL-2.0-or-later
// The one table of link backends, Windows' rows.
#include <array>

#include "ports/link_backend.h"
#include "sim/sim_backend.h"

namespace {

// Windows lets no program at the UART's registers: the COM port's own
// driver speaks to them, and --link=tty reaches the same lines through it.
std::unique_ptr<LinkBackend> io_backend_refuse(const LinkOptions&, std::string& error) {
  error =
      "--link=ioport is not available on Windows, which gives no program the UART's I/O ports: "
      "use --link=tty --device=COM1 (or COM2) for the same lines through the port's driver";
  return nullptr;
}

constexpr std::array<LinkBackendRow, 2> LINK_BACKENDS = {{
    {"sim", "simulated monitor", sim_backend_open},
    {"ioport", "the UART registers of COM1 and COM2 (x86 Linux, root; not on Windows)",
     io_backend_refuse},
}};

}  // namespace

std::span<const LinkBackendRow> link_backends() { return LINK_BACKENDS; }
