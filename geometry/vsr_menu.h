// SPDX-License-Identifier: GPL-2.0-or-later
// The VSR MENU: VSR timing rows 0 and 3 adjusted by hand while the monitor is
// fed their reference timings, and rows 1 and 2 interpolated between them.
#pragma once

#include <array>
#include <cstdint>

#include "console/menu.h"
#include "link/eeprom.h"
#include "link/input_counts.h"

struct IntpParam {
  int16_t width;  // 8 or 10 value bits
  int16_t dac;
  int16_t field;  // VsrField of the row
};

// One row per item of intp_menu, in item order.
inline constexpr std::array<IntpParam, 5> intp_params = {{
    {8, 0x0C, VSR_H_DRIVE_B},
    {8, 0x07, VSR_H_DRIVE_DUTY},
    {10, 0x0A, VSR_H_SIZE},
    {8, 0x02, VSR_V_PCC},
    {8, 0x0B, VSR_V_PCC_CORNER},
}};

// Frequencies from the monitor's counts, and the timing window around a
// reference timing; all of it in 32-bit float arithmetic.
inline constexpr float TIMING_TOL_HIGH = 1.1f;
inline constexpr float TIMING_TOL_LOW = 0.91f;

extern MenuRecord vsr_menu;
extern MenuRecord intp_menu;

void vsr_menu_run();
// The INTP screen of VSR row 0 or 3.
void intp_adjust(int16_t row);
// Shows the reference timing of the row, waits for Return, measures the input;
// false, after a warning and a Return wait, when it lies outside the window.
bool vsr_timing_prompt(int16_t row);
// The same measurement and test, silent.
bool vsr_timing_matches(int16_t row);
// Rewrites the five geometry fields of rows 1 and 2 on the straight line
// through rows 0 and 3 over fH. False, with rows 1 and 2 left as they were,
// when row 0 or 3 holds a count of 0 or both give the same frequency. The
// bytes the link gave up on are added to given_up when it is given.
bool vsr_interpolate(EepromFailures* given_up = nullptr);
