// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated FQ36 monitor at the bit level: it sits behind the four port
// operations, generates the clock, samples the PC's data line and drives its
// own. Deterministic: it advances with the polls it receives, not with time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ports/ports.h"
#include "sim/sim_state.h"

// Steps of the monitor's clock generator that each clock level lasts.
inline constexpr int SIM_CLOCK_LEVEL_STEPS = 2;

class SimMonitor {
 public:
  explicit SimMonitor(SimState state = sim_factory_default());

  // The four operations, bound to this monitor (which must outlive their use).
  PortOps port_ops();

  SimState& state() { return state_; }
  const SimState& state() const { return state_; }

  // Counters for tests and benchmarks.
  uint64_t port_in_count() const { return port_in_count_; }
  uint64_t port_out_count() const { return port_out_count_; }
  // Attempts the PC began (each request starts with its data line falling,
  // including the attempts the monitor stayed silent through).
  uint64_t attempts_seen() const { return attempts_seen_; }

  // For link tests: the next complete request is answered with exactly these
  // bytes instead of its normal answer, and nothing is applied. Queued in order.
  void queue_reply(std::vector<uint8_t> bytes);

  void port_out(uint16_t port, uint8_t value);
  uint8_t port_in(uint16_t port);

  // The cable at the monitor's end, for a clocking of its own (in time rather
  // than by polls): the PC's data line, one step of the clock generator (what
  // each status poll makes it do), and the two lines the monitor drives.
  // Levels are the lines' logic: true means asserted.
  void set_pc_data(bool level);
  void step();
  bool clock_line() const;
  bool data_line() const;

 private:
  SimState state_;
  uint64_t port_in_count_ = 0;
  uint64_t port_out_count_ = 0;
  uint64_t attempts_seen_ = 0;
  // The protocol engine's fields are the implementation's own.
  struct Engine;
  struct EngineDeleter {
    void operator()(Engine*) const;
  };
  std::unique_ptr<Engine, EngineDeleter> engine_;
};
