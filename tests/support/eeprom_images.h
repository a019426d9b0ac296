// SPDX-License-Identifier: GPL-2.0-or-later
// EEPROM images in and out of the simulated monitor's state, for the tests
// of the image files and of batch mode.
#pragma once

#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"

// Bytes that differ from their neighbours (a * step + offset), with the
// extremes of the file's field layout, 00 and ff, at the start.
inline EepromImage patterned_image(int step, int offset) {
  EepromImage bytes{};
  for (int a = 0; a < EEPROM_SIZE; ++a) bytes[a] = static_cast<uint8_t>(a * step + offset);
  bytes[0] = 0x00;
  bytes[1] = 0xFF;
  return bytes;
}

// The image with every byte changed by flipping the bits of mask.
inline EepromImage flipped(EepromImage bytes, uint8_t mask) {
  for (auto& b : bytes) b ^= mask;
  return bytes;
}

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
