// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/io_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/privileges.h"
#include "ports/exchange_priority.h"

// Drives the two UARTs through the system layer's ioperm, outb and inb. io_backend_open builds an
// IoPortLink, whose open gains both port ranges before root is dropped; attach then matches a PC
// type's ports to a range and takes its name for describe. The operations from port_ops carry the
// link as their context, so they must not outlive it. Each read and write they make is checked
// against the range table first: 0x3FF passes, 0x400 does not.
bool io_port_allowed(uint16_t port) {
  for (const IoPortRange& range : IO_PORT_RANGES) {
    if (port >= range.base && port < range.base + range.count) return true;
  }
  return false;
}

namespace {

std::string no_access(int error_number, bool port_io_built) {
  if (error_number == EPERM || error_number == EACCES) {
    return "--link=ioport needs root for port access (run it with sudo, or use --link=tty, "
           "which does not)";
  }
  // ENOSYS has two causes, told apart by whether this build has port I/O at all. This test must
  // stay ahead of the plain ENOSYS one, which would otherwise answer for both.
  if (error_number == ENOSYS && !port_io_built) {
    return "--link=ioport works on x86 Linux only; use --link=tty";
  }
  if (error_number == ENOSYS) {
    return "--link=ioport: ioperm failed with ENOSYS (function not implemented): this kernel "
           "or its sandbox gives no port access; use --link=tty";
  }
  return std::string("no port access: ") + std::strerror(error_number);
}

class IoPortLink : public LinkBackend {
 public:
  IoPortLink(Sys& sys, uint32_t timeout_ms) : wait_bound_(timeout_ms), sys_(sys), priority_(sys) {}

  bool open(std::string& error) {
    for (const IoPortRange& range : IO_PORT_RANGES) {
      if (sys_.ioperm(range.base, range.count, 1) != 0) {
        error = no_access(errno, sys_.port_io_built());
        return false;
      }
    }
    // Only root may raise the real-time limit, so this comes before the drop. A failed drop fails
    // the open.
    priority_.prepare();
    return privileges_drop(sys_, error);
  }

  PortOps port_ops() override {
    PortOps ops;
    ops.context = this;
    ops.port_out = [](void* c, uint16_t port, uint8_t value) {
      if (io_port_allowed(port)) static_cast<IoPortLink*>(c)->sys_.outb(port, value);
    };
    ops.port_in = [](void* c, uint16_t port) -> uint8_t {
      // A port outside the ranges reads as 0xFF, like an idle bus, and the hardware is not asked.
      return io_port_allowed(port) ? static_cast<IoPortLink*>(c)->sys_.inb(port) : 0xFF;
    };
    ops.interrupts_disable = [](void* c) { static_cast<IoPortLink*>(c)->priority_.enter(); };
    ops.interrupts_enable = [](void* c) { static_cast<IoPortLink*>(c)->priority_.leave(); };
    return ops;
  }

  bool attach(uint16_t control_port, uint16_t status_port, std::string& error) override {
    for (const IoPortRange& range : IO_PORT_RANGES) {
      // The control port alone picks the name: 0x2FC misses 0x3F8 to 0x3FF, falls in 0x2F8 to
      // 0x2FF and gives COM2.
      if (control_port >= range.base && control_port < range.base + range.count &&
          io_port_allowed(status_port)) {
        name_ = range.name;
        return true;
      }
    }
    char text[256];
    std::snprintf(text, sizeof text,
                  "the ioport link drives COM1 and COM2 only: ports 0x%02x and 0x%02x are the "
                  "PC-9801's and on a PC belong to the DMA controller (choose PC type 2 or 3, "
                  "or use --link=tty)",
                  control_port, status_port);
    error = text;
    return false;
  }

  std::string describe() const override { return "ioport link on " + name_ + "'s UART"; }
  std::string where() const override { return "I/O ports"; }

  bool finish(std::string&) override { return true; }  // the UART keeps no state of ours

 private:
  PortWaitBound wait_bound_;
  Sys& sys_;
  ExchangePriority priority_;
  std::string name_ = "COM1";
};

}  // namespace

std::unique_ptr<LinkBackend> io_backend_open(const LinkOptions& options, std::string& error) {
  if (!options.device.empty()) {
    error = "--device belongs to the tty link; the ioport link takes the PC type's COM port";
    return nullptr;
  }
  auto link = std::make_unique<IoPortLink>(platform_sys(), options.timeout_ms);
  if (!link->open(error)) return nullptr;
  return link;
}
