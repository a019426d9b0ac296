// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_clocked_monitor.h"

#include <algorithm>

// A 50,000 ns half period gives a step of 25,000 ns; it is at least 1, or advance_to would never
// end.
SimClockedMonitor::SimClockedMonitor(SimMonitor& monitor, uint64_t half_period_ns)
    : monitor_(monitor),
      step_ns_(std::max<uint64_t>(1, half_period_ns / SIM_CLOCK_LEVEL_STEPS)),
      next_step_ns_(step_ns_) {}

void SimClockedMonitor::advance_to(uint64_t now_ns) {
  while (next_step_ns_ <= now_ns) {
    monitor_.step();
    next_step_ns_ += step_ns_;
  }
}

void SimClockedMonitor::set_pc_data(uint64_t now_ns, bool level) {
  // Steps already due must still sample the old level.
  advance_to(now_ns);
  monitor_.set_pc_data(level);
}
