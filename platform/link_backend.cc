/*
 * Turns the start-up options into one open link and ties the port wait limit to its life: a
 * successful open sets the limit, and destroying the link sets it to 0. A refused choice returns
 * null with the reason in error.
 */
#include "platform/link_backend.h"

#include "platform/io_ports.h"
#include "platform/sys.h"
#include "platform/tty_ports.h"

HardwareLink::~HardwareLink() { port_wait_limit_set(0); }

std::unique_ptr<HardwareLink> hardware_link_open(const HardwareLinkOptions& options,
                                                 std::string& error) {
  Sys& sys = platform_sys();
  std::unique_ptr<HardwareLink> link;
  if (options.kind == "tty") {
    link = tty_link_create(sys, options.device, error);
  } else if (options.kind == "ioport" && !options.device.empty()) {
    error = "--device belongs to the tty link; the ioport link takes the PC type's COM port";
  } else if (options.kind == "ioport") {
    link = io_link_create(sys, error);
  } else {
    error = "unknown link '" + options.kind + "'";
  }
  if (link) port_wait_limit_set(options.timeout_ms * 1000);
  return link;
}
