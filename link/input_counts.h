// SPDX-License-Identifier: GPL-2.0-or-later
// What the monitor's input counts mean: fH and fV from the 0x58 and 0x59
// readings (bit 15 cleared), shared by every screen that shows or tests them.
#pragma once

#include <cstdint>

inline constexpr uint16_t COUNT_MASK = 0x7FFF;  // bit 15 of a count is no part of it

inline constexpr float FH_COUNT_NUMERATOR = 256000.0f;   // fH in kHz = this / count
inline constexpr float FV_COUNT_NUMERATOR = 1000000.0f;  // fV in Hz = this / count
