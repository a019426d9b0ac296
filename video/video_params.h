// SPDX-License-Identifier: GPL-2.0-or-later
// The parameter tables of VIDEO MENU1 and VIDEO MENU2: one row per menu entry,
// saying how wide the value is, where it is stored and which DAC shows it.
#pragma once

#include <array>
#include <cstdint>

#include "shell/edit_state.h"

inline constexpr int VIDEO_ENTRIES1 = 12;
inline constexpr int VIDEO_ENTRIES2 = 24;
// ABL and R, G, B sub-contrast: the four entries of one colour temperature.
inline constexpr int COLOUR_GROUP_SIZE = 4;
inline constexpr int COLOUR_GROUPS = 4;  // colour temperatures 0 to 3 have stored values

// width, stored, from_eeprom, eeprom_address, eeprom_mask, dac
inline constexpr std::array<ParamRow, VIDEO_ENTRIES1> video_params1 = {{
    {8, 1, 1, 0x90, 0xFF, 0x1B},  // ABL
    {8, 1, 1, 0x71, 0xFF, 0x13},  // R SUBCONT
    {8, 1, 1, 0x72, 0xFF, 0x15},  // G SUBCONT
    {8, 1, 1, 0x73, 0xFF, 0x14},  // B SUBCONT
    {8, 1, 0, 0x80, 0xFF, 0x18},  // R LOW LIGHT
    {8, 1, 0, 0x81, 0xFF, 0x1A},  // G LOW LIGHT
    {8, 1, 0, 0x82, 0xFF, 0x19},  // B LOW LIGHT
    {4, 1, 0, 0xA6, 0xFF, 0x16},  // OSD CONTRAST
    {8, 0, 0, 0, 0, 0x12},        // CONTRAST, never stored
    {8, 0, 0, 0, 0, 0x10},        // BRIGHTNESS, never stored
    {4, 1, 0, 0xA8, 0x0F, 0x17},  // RE-BLK Adjust: bits 3-0 of 0xA8
    {1, 1, 0, 0xA8, 0x10, 0x1C},  // Pedestal Clamp SW: bit 4 of 0xA8
}};

inline constexpr std::array<ParamRow, VIDEO_ENTRIES2> video_params2 = {{
    {8, 1, 1, 0x90, 0xFF, 0x1B},  // colour temperature 0
    {8, 1, 1, 0x71, 0xFF, 0x13}, {8, 1, 1, 0x72, 0xFF, 0x15}, {8, 1, 1, 0x73, 0xFF, 0x14},
    {8, 1, 1, 0x91, 0xFF, 0x1B},  // colour temperature 1
    {8, 1, 1, 0x74, 0xFF, 0x13}, {8, 1, 1, 0x75, 0xFF, 0x15}, {8, 1, 1, 0x76, 0xFF, 0x14},
    {8, 1, 1, 0x92, 0xFF, 0x1B},  // colour temperature 2
    {8, 1, 1, 0x77, 0xFF, 0x13}, {8, 1, 1, 0x78, 0xFF, 0x15}, {8, 1, 1, 0x79, 0xFF, 0x14},
    {8, 1, 1, 0x93, 0xFF, 0x1B},  // colour temperature 3
    {8, 1, 1, 0x7A, 0xFF, 0x13}, {8, 1, 1, 0x7B, 0xFF, 0x15}, {8, 1, 1, 0x7C, 0xFF, 0x14},
    {8, 1, 0, 0x80, 0xFF, 0x18},  // the shared settings, as in VIDEO MENU1
    {8, 1, 0, 0x81, 0xFF, 0x1A}, {8, 1, 0, 0x82, 0xFF, 0x19}, {4, 1, 0, 0xA6, 0xFF, 0x16},
    {8, 0, 0, 0, 0, 0x12},       {8, 0, 0, 0, 0, 0x10},       {4, 1, 0, 0xA8, 0x0F, 0x17},
    {1, 1, 0, 0xA8, 0x10, 0x1C},
}};

namespace video_params_check {
constexpr bool same_row(const ParamRow& a, const ParamRow& b) {
  return a.width == b.width && a.stored == b.stored && a.from_eeprom == b.from_eeprom &&
         a.eeprom_address == b.eeprom_address && a.eeprom_mask == b.eeprom_mask && a.dac == b.dac;
}
// Entries 16 to 23 of VIDEO MENU2 are entries 4 to 11 of VIDEO MENU1, and
// every colour group has the DACs of group 0 and its own bytes.
constexpr bool tables_agree() {
  constexpr int shared_shift = (COLOUR_GROUPS - 1) * COLOUR_GROUP_SIZE;
  for (int i = COLOUR_GROUP_SIZE; i < VIDEO_ENTRIES1; ++i) {
    if (!same_row(video_params1[i], video_params2[i + shared_shift])) return false;
  }
  for (int c = 0; c < COLOUR_GROUPS; ++c) {
    for (int i = 0; i < COLOUR_GROUP_SIZE; ++i) {
      const int16_t address = static_cast<int16_t>(i == 0 ? 0x90 + c : 0x70 + 3 * c + i);
      const ParamRow expected = {8, 1, 1, address, 0xFF, video_params1[i].dac};
      if (!same_row(video_params2[c * COLOUR_GROUP_SIZE + i], expected)) return false;
      if (c == 0 && !same_row(video_params1[i], expected)) return false;
    }
  }
  return true;
}
static_assert(tables_agree());
}  // namespace video_params_check
