// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the simulated monitor's ports with arbitrary traffic, as a confused
// or interrupted PC might: whatever state that leaves it in, the next request
// of the real link must be answered correctly within one round of attempts.
//
// Kept cheap so that a short fuzzing time covers many inputs: the factory
// state is built once, inputs are a few hundred operations at most (any
// state of the engine is a few request bytes away), and the link's waits
// give up after a few hundred polls instead of 65,535, since the monitor
// clocks every few polls while it talks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/link.h"
#include "ports/ports.h"
#include "sim/sim_monitor.h"

namespace {
constexpr uint16_t CONTROL_PORTS[4] = {0x3FC, 0x2FC, 0x32, 0x100};
constexpr uint16_t STATUS_PORTS[4] = {0x3FE, 0x2FE, 0x33, 0x101};
constexpr size_t INPUT_MAX = 512;
constexpr uint32_t WAIT_POLLS = 256;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INPUT_MAX) return -1;  // not kept: longer inputs reach nothing new
  static const SimState factory = sim_factory_default();
  SimMonitor monitor(factory);
  // Each byte: bits 0-1 the port row, bit 2 write or poll, bit 3 the data
  // level written, bits 4-7 how many polls (1-16).
  for (size_t i = 0; i < size; ++i) {
    const uint8_t op = data[i];
    const int row = op & 3;
    if (op & 4) {
      monitor.port_out(CONTROL_PORTS[row], (op & 8) ? 0x22 : 0x00);
    } else {
      for (int n = 0; n <= op >> 4; ++n) monitor.port_in(STATUS_PORTS[row]);
    }
  }
  ports_install(monitor.port_ops());
  link_set_profile(PORT_PROFILES[1]);
  link_set_unattended_retries(0);  // one round, no prompt
  link_set_poll_limit(WAIT_POLLS);
  uint16_t value = 0;
  const int16_t result = monitor_read(0x56, 2, value);
  ports_uninstall();
  if (result != 0 || value != 12) std::abort();
  return 0;
}
