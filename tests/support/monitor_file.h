// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of the built program against a simulated monitor given as a SimState:
// written into the state file before the run, read back from it after.
#pragma once

#include "sim/sim_state.h"
#include "tests/support/run_binary.h"

// A run and the monitor as the program left it.
struct MonitorRun {
  BinaryRun run;
  SimState state;
};

// Runs the program with options and the monitor start in the state file. A
// state file that does not read back fails the test.
MonitorRun run_binary_on(const SimState& start, BinaryOptions options);
