// SPDX-License-Identifier: GPL-2.0-or-later
// The EEPROM MENU of the full main menu and its option-flag screen: the
// eighteen monitor options kept in the five status bytes, changed one at a time.
#pragma once

#include "console/menu.h"

extern MenuRecord eeprom_menu;

void eeprom_menu_screen();
void option_flags_screen();
