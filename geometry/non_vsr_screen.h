// SPDX-License-Identifier: GPL-2.0-or-later
// The NON-VSR screen: the nine geometry values that do not depend on the
// input timing, stepped live on their DACs and stored on leaving with "e".
#pragma once

#include <array>
#include <cstdint>

#include "console/menu.h"
#include "shell/edit_state.h"

// One row per item of non_vsr_menu, in item order.
inline constexpr std::array<ParamRow, 9> non_vsr_rows = {{
    // width stored from_eeprom eeprom_address eeprom_mask dac
    {8, 1, 0, 0x0A0, 0xFF, 0x11},  // EHT
    {10, 0, 0, 0, 0, 0x0A},        // H.SIZE
    {8, 1, 0, 0x09E, 0xFF, 0x05},  // H.POSITION
    {8, 1, 0, 0x0A1, 0xFF, 0x06},  // V.SIZE
    {8, 1, 0, 0x0A2, 0xFF, 0x00},  // V.POSITION
    {8, 0, 0, 0, 0, 0x02},         // V.PCC
    {8, 1, 0, 0x0A7, 0xFF, 0x04},  // V.PCC BALANCE
    {8, 1, 0, 0x0A3, 0xFF, 0x03},  // TRAPEZOID
    {8, 1, 0, 0x0A4, 0xFF, 0x01},  // PARALLELOGRAM
}};

extern MenuRecord non_vsr_menu;

void non_vsr_screen();
// Clamps the item's value into its range, sets at_max/at_min from the result
// and writes it to the item's DAC.
void non_vsr_apply(int16_t item);
