// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/other_menu.h"

#include "console/screen.h"
#include "geometry/non_vsr_screen.h"
#include "shell/sub_menu.h"
#include "video/video_menus.h"

MenuRecord other_menu = {
    0,
    2,
    "<< FQ36 ADJUST PROGRAM OTHER MENU >> ( e:exit ) <Ver0.28>",
    {" Adjust VIDEO Setting   ", " Adjust NON-VSR Setting "},
    {},
};

void other_menu_screen() {
  // No quit key here: carriage return, ESC and "q" all open the item.
  for (;;) {
    const int item = sub_menu_choose(other_menu, HelpScreen::other_menu, SubMenuLeave::e_only);
    if (item < 0) return;
    if (item == 0) video_menu1_run();
    if (item == 1) non_vsr_screen();
  }
}
