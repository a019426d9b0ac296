// SPDX-License-Identifier: GPL-2.0-or-later
// The main menu: service (10 entries) or full (16 entries), the dispatch by
// entry index, and menuptr.usp written at every choice.
#pragma once

#include <array>
#include <cstdint>

#include "console/menu.h"

using ScreenFn = void (*)();

extern int16_t menu_mode;  // 1 service menu, 0 full menu
extern MenuRecord main_menu_full;
extern MenuRecord main_menu_service;

// The screens behind the entries, bound by the program entry (screens live
// above the shell). A null entry runs nothing.
struct MainMenuScreens {
  std::array<ScreenFn, 10> service{};
  std::array<ScreenFn, 16> full{};
};
void main_menu_bind(const MainMenuScreens& screens);

void main_menu_run(int16_t mode);
