// SPDX-License-Identifier: GPL-2.0-or-later
// A monitor to start the video screens' tests from.
#pragma once

#include <cstdint>

#include "sim/sim_state.h"

// A monitor whose video bytes and DACs are all distinct and known.
inline SimState video_state(uint8_t colour_temp = 0) {
  SimState state = sim_factory_default();
  state.status[0] = static_cast<uint8_t>(colour_temp << 4);
  for (int i = 0; i < SIM_DAC_COUNT; ++i) state.dacs[i] = static_cast<uint16_t>(0x20 + i);
  state.dacs[0x16] = 0x07;  // OSD CONTRAST, 4 bits
  state.dacs[0x17] = 0x05;  // RE-BLK, 4 bits
  state.dacs[0x1C] = 0x00;  // pedestal clamp, 1 bit
  for (int a = 0x70; a <= 0x7F; ++a) state.eeprom[a] = static_cast<uint8_t>(a - 0x30);
  for (int a = 0x80; a <= 0x8D; ++a) state.eeprom[a] = static_cast<uint8_t>(a - 0x50);
  for (int a = 0x90; a <= 0x93; ++a) state.eeprom[a] = static_cast<uint8_t>(a - 0x10);
  state.eeprom[0xA6] = 0x07;
  state.eeprom[0xA8] = 0xA5;
  return state;
}
