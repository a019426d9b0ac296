// SPDX-License-Identifier: GPL-2.0-or-later
// VIDEO MENU2: the four stored colour temperatures side by side and the shared
// settings. Choosing an entry with Return first loads its colour group into
// the ABL and sub-contrast DACs, so the monitor shows what is being edited.
#include "console/menu.h"
#include "console/screen.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"
#include "video/video_clamp.h"
#include "video/video_menus.h"
#include "video/video_params.h"

// Items 4c to 4c + 3 receive colour name c at start-up (the shell appends it).
MenuRecord video_menu2 = {
    0,
    VIDEO_ENTRIES2,
    "<< FQ36 ADJUST PROGRAM VIDEO MENU2 >> ( e:exit q:quit ) <Ver0.28>",
    {
        "   ABL ",
        "   R SUBCONT ",
        "   G SUBCONT ",
        "   B SUBCONT ",
        "   ABL ",
        "   R SUBCONT ",
        "   G SUBCONT ",
        "   B SUBCONT ",
        "   ABL ",
        "   R SUBCONT ",
        "   G SUBCONT ",
        "   B SUBCONT ",
        "   ABL ",
        "   R SUBCONT ",
        "   G SUBCONT ",
        "   B SUBCONT ",
        "   R LOW LIGHT         ",
        "   G LOW LIGHT         ",
        "   B LOW LIGHT         ",
        "   OSD CONTRAST        ",
        " * CONTRAST            ",
        " * BRIGHTNESS          ",
        "   RE-BLK Adjust       ",
        "   Pedestal Clamp SW   ",
    },
    {},
};

void video_menu2_run() {
  MenuRecord& menu = video_menu2;
  at_max = 0;
  at_min = 0;
  param_rows_load(video_params2, menu.values);
  // Opens on the colour temperature the monitor shows (VIDEO MENU1 always on 0).
  int loaded_group = colour_group_of(monitor_colour_temp());
  video_write_dacs(video_params2, menu.values, loaded_group * COLOUR_GROUP_SIZE, COLOUR_GROUP_SIZE);
  attr_reset();
  cursor_show();
  goto_xy(2, 22);
  console_write(" All data ( except * ) are memoried.");

  screen_help_show(HelpScreen::video_menu2);
  int key = menu_show(menu, 1);
  bool edited = false;
  // Kept apart from VIDEO MENU1's loop: E only stores, no A, Return loads a group.
  for (;;) {
    if (edited) key = menu_select(menu);
    const int command = key & 0xFF;
    // E only stores; no A here: the hand-over goes one way, from VIDEO MENU1.
    if (command == 'e' || command == 'E') {
      clear_screen();
      StoredRows stored = param_rows_store(video_params2, menu.values);
      stored.given_up += video_restore_dacs();
      action_note(stored_note("VIDEO MENU2", stored.rows, stored.given_up));
      attr_reset();
      return;
    }
    if (command == 'q' || command == 'Q') {
      clear_screen();
      // Left without storing: no note follows to tell of a read given up.
      (void)video_restore_dacs();
      attr_reset();
      return;
    }

    const int entry = menu.cursor;
    // Only a Return loads the entry's group: a letter that jumped to the
    // entry edits it with the DACs as they stand.
    if (command == 0x0D && entry / COLOUR_GROUP_SIZE != loaded_group) {
      loaded_group = entry / COLOUR_GROUP_SIZE;
      video_write_dacs(video_params2, menu.values, loaded_group * COLOUR_GROUP_SIZE,
                       COLOUR_GROUP_SIZE);
    }
    video_edit_entry(menu, video_params2, entry, edited);
  }
}
