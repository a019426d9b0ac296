// SPDX-License-Identifier: GPL-2.0-or-later
// The loop the small sub-menus share (OTHER, EEPROM, VSR): draw the menu,
// let the technician choose, leave on "e". The screens dispatch the choice.
#pragma once

#include "console/menu.h"
#include "shell/screen_help.h"

// Which keys besides "e" and "E" leave a sub-menu.
enum class SubMenuLeave { e_only, e_or_escape };

// Clears the screen, shows help and the menu, and gives the item chosen, the
// screen cleared for it; -1 when a leaving key was pressed. Every other key
// that ends the choice ("q", Return, ESC unless it leaves) opens the item.
int sub_menu_choose(MenuRecord& menu, HelpScreen help, SubMenuLeave leave);
