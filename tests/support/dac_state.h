// SPDX-License-Identifier: GPL-2.0-or-later
// A monitor state with some DACs set, for the edit screens' tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "sim/sim_state.h"

// state with each {DAC, value} of dacs set.
inline SimState with_dacs(SimState state, std::initializer_list<std::pair<int, uint16_t>> dacs) {
  for (auto [dac, value] : dacs) state.dacs[dac] = value;
  return state;
}
