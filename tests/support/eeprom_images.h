// EEPROM images in and out of the simulated monitor's state, for the tests
// of the image files and of batch mode.
#pragma once

#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"

// The factory-default monitor holding bytes in its EEPROM.
inline SimState monitor_with(const EepromImage& bytes) {
  SimState state = sim_factory_default();
  for (int a = 0; a < EEPROM_SIZE; ++a) state.eeprom[a] = bytes[a];
  return state;
}

inline EepromImage eeprom_of(const SimState& state) {
  EepromImage bytes{};
  for (int a = 0; a < EEPROM_SIZE; ++a) bytes[a] = state.eeprom[a];
  return bytes;
}
