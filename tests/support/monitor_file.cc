// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/monitor_file.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

// Passes the start state to run_binary as JSON, replacing any state in options, then parses what
// the run left over a factory default placeholder.
MonitorRun run_binary_on(const SimState& start, BinaryOptions options) {
  options.state = nlohmann::json::parse(sim_state_serialize(start));
  MonitorRun out{run_binary(options), sim_factory_default()};
  std::string error;
  if (!sim_state_parse(out.run.state.dump(), out.state, error)) {
    ADD_FAILURE() << "the saved state file does not read: " << error;
  }
  return out;
}
