// SPDX-License-Identifier: GPL-2.0-or-later
// The OTHER MENU of the main menu's "Adjust OTHER setting": leads to the
// video settings or to the NON-VSR geometry screen.
#pragma once

#include "console/menu.h"

extern MenuRecord other_menu;

void other_menu_screen();
