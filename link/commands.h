// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's command numbers, named once for everything that calls
// monitor_read and monitor_write: the writes (0x1x), the reads (0x5x) and the
// parameters of the identity read. The EEPROM page commands stay in eeprom.cc.
#pragma once

#include <cstdint>

inline constexpr uint16_t DAC_WRITE = 0x10;
inline constexpr uint16_t STATUS_WRITE = 0x15;
inline constexpr uint16_t FRONT_KEY_PRESS = 0x16;
inline constexpr uint16_t PRESET_STORE = 0x17;

inline constexpr uint16_t DAC_READ = 0x50;
inline constexpr uint16_t STATUS_READ = 0x55;
inline constexpr uint16_t IDENTITY_READ = 0x56;
inline constexpr uint16_t TIMING_NUMBER_READ = 0x57;
inline constexpr uint16_t FH_COUNT_READ = 0x58;
inline constexpr uint16_t FV_COUNT_READ = 0x59;
inline constexpr uint16_t SYNC_STATUS_READ = 0x5A;

// Parameters of IDENTITY_READ.
inline constexpr uint16_t IDENTIFICATION_WORD = 0;
inline constexpr uint16_t POWER_STATE = 1;
inline constexpr uint16_t CHASSIS_WORD = 2;  // CHASSIS_ID on an FQ36
