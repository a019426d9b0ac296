// The hardware links, chosen once at start-up: --link=tty drives a serial
// device's modem-control lines, --link=ioport the 8250 UART's registers
// (x86 Linux, root). Each gives the link its four port operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/port_wait.h"
#include "platform/ports.h"

struct HardwareLinkOptions {
  std::string kind;                            // "tty" or "ioport"
  std::string device;                          // tty: empty takes the COM port's default
  uint32_t timeout_ms = PORT_WAIT_DEFAULT_MS;  // longest wait for one clock level
};

class HardwareLink {
 public:
  virtual ~HardwareLink();  // puts the device back and the wait bound off
  // The four operations, bound to this link (which must outlive their use).
  virtual PortOps port_ops() = 0;
  // Binds the link to the ports of the settled PC type's profile before the
  // first exchange: the tty link opens the ports' default device now, the
  // ioport link refuses ports outside COM1 and COM2. False with a one-line message.
  virtual bool attach(uint16_t control_port, uint16_t status_port, std::string& error) = 0;
  virtual std::string describe() const = 0;  // "tty link on /dev/ttyS0"
};

// Everything that needs root happens in here and root is given up before it
// returns, so the caller opens its files afterwards. Null with a one-line
// message when the link cannot be had. Uses the installed system layer.
std::unique_ptr<HardwareLink> hardware_link_open(const HardwareLinkOptions& options,
                                                 std::string& error);
