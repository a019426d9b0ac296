// SPDX-License-Identifier: GPL-2.0-or-later
// The main menu: service or full, the entry chosen run, and menuptr.usp
// written at every choice.
#pragma once

#include <cstdint>
#include <span>

#include "console/menu.h"

using ScreenFn = void (*)();

extern int16_t menu_mode;  // 1 service menu, 0 full menu
extern MenuRecord main_menu_full;
extern MenuRecord main_menu_service;

// One entry: its text, exact to the trailing spaces, and the screen it runs
// (null: none).
struct MainMenuEntry {
  const char* text;
  ScreenFn screen;
};
// The two menus' entries in the order drawn, bound by the program entry
// (screens live above the shell). Binding fills the records' items; the
// entries must outlive their use.
struct MainMenuScreens {
  std::span<const MainMenuEntry> service;
  std::span<const MainMenuEntry> full;
};
void main_menu_bind(const MainMenuScreens& screens);

void main_menu_run(int16_t mode);
