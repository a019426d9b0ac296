// SPDX-License-Identifier: GPL-2.0-or-later
// The raw command screen: sends any command with any parameter and value
// typed in hexadecimal, and shows what a read returns.
#pragma once

#include <cstdint>

// Lines longer than this before the Enter are asked for again.
inline constexpr int RAW_LINE_LENGTH = 13;

// Runs until the command ff.
void raw_command_screen();
