// SPDX-License-Identifier: GPL-2.0-or-later
// Factory preset adjustment (eight geometry DACs of the preset timing the
// monitor recognises, stored by the monitor itself) and the erasing of the
// user presets in the EEPROM.
#pragma once

#include <array>
#include <cstdint>

#include "console/menu.h"
#include "shell/edit_state.h"

// One row per item of preset_menu, in item order: max, min, dac.
inline constexpr std::array<DacLimitRow, 8> preset_limits = {{
    {1023, 0, 0x0A},  // H.SIZE
    {255, 0, 0x05},   // H.POSI
    {255, 0, 0x06},   // V.SIZE
    {255, 0, 0x00},   // V.POSI
    {255, 0, 0x02},   // V.PCC
    {255, 0, 0x04},   // V.PCC BALANCE
    {255, 0, 0x03},   // TRAPEZOID
    {255, 0, 0x01},   // PARALLEL
}};

// The user-preset area, erased to 0xFF, and the words written after it.
inline constexpr uint16_t USER_PRESET_FIRST = 0x1C0;
inline constexpr uint16_t USER_PRESET_LAST = 0x282;

struct MarkerWord {
  uint16_t address;
  uint16_t value;
};
inline constexpr std::array<MarkerWord, 4> USER_PRESET_MARKERS = {{
    {0x039, 0x0123},
    {0x03B, 0x4567},
    {0x03D, 0x89AB},
    {0x03F, 0xCDEF},
}};

extern MenuRecord preset_menu;

void factory_preset_screen();
void read_preset_dacs();
// Clamps the item's value into its row's limits, sets at_max/at_min and
// writes it to the row's DAC.
void preset_apply(int16_t item);
void clear_user_presets();
