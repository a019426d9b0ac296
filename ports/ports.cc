// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/ports.h"

#include "link/running_link.h"

// Forwards port and interrupt calls to the operations held by the running link, looked up afresh
// on each call, so that switching links switches backend, read count and device error together.
bool ports_complete(const PortOps& ops) {
  return ops.port_out && ops.port_in && ops.interrupts_disable && ops.interrupts_enable;
}

bool ports_install(const PortOps& ops) {
  if (!ports_complete(ops)) return false;
  link_current().ports = ops;
  return true;
}

PortOps ports_installed() { return link_current().ports; }

void ports_uninstall() { link_current().ports = PortOps{}; }

void port_out(uint16_t port, uint8_t value) {
  const PortOps& ops = link_current().ports;
  if (ops.port_out) ops.port_out(ops.context, port, value);
}

uint8_t port_in(uint16_t port) {
  Link& link = link_current();
  // Counted before the backend check, so a read that gives 0xFF for want of a backend counts too.
  ++link.port_reads;
  return link.ports.port_in ? link.ports.port_in(link.ports.context, port) : 0xFF;
}

void interrupts_disable() {
  const PortOps& ops = link_current().ports;
  if (ops.interrupts_disable) ops.interrupts_disable(ops.context);
}

void interrupts_enable() {
  const PortOps& ops = link_current().ports;
  if (ops.interrupts_enable) ops.interrupts_enable(ops.context);
}

uint64_t port_in_count() { return link_current().port_reads; }

void ports_device_failed(const std::string& what) {
  std::string& kept = link_current().device_error;
  // Later failures are dropped until the error is cleared; an empty text leaves the place open for
  // the next one.
  if (kept.empty()) kept = what;
}

const std::string& ports_device_error() { return link_current().device_error; }

void ports_device_error_clear() { link_current().device_error.clear(); }
