// SPDX-License-Identifier: GPL-2.0-or-later
// The program entry: options, the link backend chosen once, start-up, the
// chassis check, the main menu, and a clean end on every way out.
#pragma once

#include "shell/batch.h"
#include "shell/main_menu.h"

// The screens and the menu records the shell loads cursors and names into.
struct ProgramScreens {
  MainMenuScreens main_menu;
  std::array<MenuRecord*, 7> cursor_menus{};
  MenuRecord* video_menu1 = nullptr;
  MenuRecord* video_menu2 = nullptr;
  BatchOperations batch{};  // the operations of batch mode
};

int program_main(int argc, char** argv, const ProgramScreens& screens);
