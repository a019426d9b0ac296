// SPDX-License-Identifier: GPL-2.0-or-later
// DAC CHANGE: sets 29 adjustment DACs directly and live, within their limits,
// without storing anything in the EEPROM.
#pragma once

#include <array>

#include "console/menu.h"
#include "shell/edit_state.h"

inline constexpr int DAC_CHANGE_ITEMS = 29;

extern MenuRecord dac_change_menu;
// One row per item of dac_change_menu, in the same order.
extern const std::array<DacLimitRow, DAC_CHANGE_ITEMS> dac_change_limits;

void dac_change_screen();
// Limits the item's value to its row and writes its DAC.
void dac_change_send(int item);
