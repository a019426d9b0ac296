#include "geometry/other_menu.h"

#include "console/screen.h"
#include "geometry/non_vsr_screen.h"
#include "shell/screen_help.h"
#include "video/video_menus.h"

MenuRecord other_menu = {
    0,
    2,
    "<< FQ36 ADJUST PROGRAM OTHER MENU >> ( e:exit ) <Ver0.28>",
    {" Adjust VIDEO Setting   ", " Adjust NON-VSR Setting "},
    {},
};

void other_menu_screen() {
  for (;;) {
    clear_screen();
    screen_help_show(HelpScreen::other_menu);
    const int key = menu_show(other_menu, 0) & 0xFF;
    if (key == 'e' || key == 'E') return;
    // No quit key here: carriage return, ESC and "q" all open the item.
    attr_reset();
    cursor_show();
    clear_screen();
    if (other_menu.cursor == 0) video_menu1_run();
    if (other_menu.cursor == 1) non_vsr_screen();
  }
}
