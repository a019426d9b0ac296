// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/ports.h"

namespace {
PortOps installed;
uint64_t reads = 0;
std::string device_error;
}  // namespace

bool ports_install(const PortOps& ops) {
  if (!ops.port_out || !ops.port_in || !ops.interrupts_disable || !ops.interrupts_enable) {
    return false;
  }
  installed = ops;
  return true;
}

PortOps ports_installed() { return installed; }

void ports_uninstall() { installed = PortOps{}; }

void port_out(uint16_t port, uint8_t value) {
  if (installed.port_out) installed.port_out(installed.context, port, value);
}

uint8_t port_in(uint16_t port) {
  ++reads;
  return installed.port_in ? installed.port_in(installed.context, port) : 0xFF;
}

void interrupts_disable() {
  if (installed.interrupts_disable) installed.interrupts_disable(installed.context);
}

void interrupts_enable() {
  if (installed.interrupts_enable) installed.interrupts_enable(installed.context);
}

uint64_t port_in_count() { return reads; }

void ports_device_failed(const std::string& what) {
  if (device_error.empty()) device_error = what;
}

const std::string& ports_device_error() { return device_error; }

void ports_device_error_clear() { device_error.clear(); }
