// SPDX-License-Identifier: GPL-2.0-or-later
// VIDEO MENU1 and VIDEO MENU2: ABL, sub-contrast per colour temperature, low
// light and the other video values, adjusted live, stored and restored.
#pragma once

#include "console/menu.h"

extern MenuRecord video_menu1;
extern MenuRecord video_menu2;

void video_menu1_run();
void video_menu2_run();
