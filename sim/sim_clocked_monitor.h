// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated monitor clocked in simulated time instead of by polls, for a
// PC side that samples the lines at its own pace (the bridge board under
// simavr): the same monitor and command handling, stepped on a fixed period.
#pragma once

#include <cstdint>

#include "sim/sim_monitor.h"

class SimClockedMonitor {
 public:
  // half_period_ns: how long each clock level lasts (50,000 for a 10 kHz clock).
  SimClockedMonitor(SimMonitor& monitor, uint64_t half_period_ns);

  // Runs the clock generator up to now_ns; time never goes back.
  void advance_to(uint64_t now_ns);
  // The PC's data line changes at now_ns (true: asserted).
  void set_pc_data(uint64_t now_ns, bool level);

  bool clock_line() const { return monitor_.clock_line(); }
  bool data_line() const { return monitor_.data_line(); }
  // When the lines may next change: the time of the next step.
  uint64_t next_step_ns() const { return next_step_ns_; }

 private:
  SimMonitor& monitor_;
  uint64_t step_ns_;
  uint64_t next_step_ns_;
};
