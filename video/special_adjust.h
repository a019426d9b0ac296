// SPDX-License-Identifier: GPL-2.0-or-later
// The SPECIAL ADJUST screen and its two factory procedures: the contrast ratio
// of 1.0 Vpp video, and the low light at the highest brightness level
// (LOW-LIGHT2) with its colour-tracking menu.
#pragma once

#include <array>
#include <cstdint>

#include "console/menu.h"

// R, G, B LOW LIGHT: the DACs of tracking_menu's items 0 to 2. The fourth
// item is blank and has none.
inline constexpr std::array<uint16_t, 3> tracking_dacs = {0x18, 0x1A, 0x19};
extern MenuRecord tracking_menu;

void special_adjust_menu();
void video_level_adjust();
void colour_tracking_adjust();
