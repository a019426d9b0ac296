// SPDX-License-Identifier: GPL-2.0-or-later
// KEY MOVE: PC keys become presses of the monitor's front-panel keys.
#pragma once

#include <cstdint>

// Front-panel key codes, the parameter of the key-press command.
inline constexpr uint16_t FRONT_KEY_1 = 0;     // "[1] key"
inline constexpr uint16_t FRONT_KEY_DOWN = 1;  // "[Down]key"
inline constexpr uint16_t FRONT_KEY_UP = 2;    // "[ Up ]key"
inline constexpr uint16_t FRONT_KEY_2 = 3;     // "[2] key"

// Runs until e or E.
void key_move_screen();
