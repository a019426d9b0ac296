// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware interface of the monitor link: four operations, filled in once
// at start-up by exactly one backend (simulated monitor, serial device, I/O
// ports), kept by the running link (link/running_link.h) for its lifetime.
#pragma once

#include <cstdint>
#include <string>

struct PortOps {
  void* context = nullptr;
  void (*port_out)(void* context, uint16_t port, uint8_t value) = nullptr;
  uint8_t (*port_in)(void* context, uint16_t port) = nullptr;
  void (*interrupts_disable)(void* context) = nullptr;
  void (*interrupts_enable)(void* context) = nullptr;
};

// Whether all four operations are there.
bool ports_complete(const PortOps& ops);
// Installs the backend's operations on the running link; refuses (returns false, keeps the old one)
// when any of the four operations is missing, so a half-built backend fails at start.
bool ports_install(const PortOps& ops);
// The operations installed now (to put them back after borrowing the ports).
PortOps ports_installed();
// Drops the installed backend; every operation is then a no-op (port_in gives 0xFF).
void ports_uninstall();

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);
void interrupts_disable();
void interrupts_enable();

// Status reads made through port_in so far (the cable probe's measure).
uint64_t port_in_count();

// A device error a backend met on the way (EIO or ENXIO from a serial adapter
// that was unplugged): the link stops retrying, the give-up message names it.
// The first one is kept; empty while there is none.
void ports_device_failed(const std::string& what);
const std::string& ports_device_error();
void ports_device_error_clear();
