// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/special_service.h"

#include "console/screen.h"
#include "service/dac_change.h"
#include "service/key_move.h"
#include "service/raw_command.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

// Draws the menu, acts on one answer and starts over, so a tool that returns lands on a freshly
// drawn menu; only e or E leaves the loop. The last action's note is cleared just before a tool
// opens, so the tool starts with an empty status row.
void special_service_run() {
  for (;;) {
    clear_screen();
    screen_help_show(HelpScreen::special_service);
    console_write("<< SPECIAL SERVICE MENU >>\n");
    console_write("\n");
    console_write("1:DAC CHANGE\n");
    console_write("2:KEY\n");
    console_write("\n");
    console_write("What data, do you want to change ( 1 - 2  ,  e:exit ) ? -> ");
    switch (read_answer()) {  // an empty line chooses nothing
      case 'e':
      case 'E':
        return;
      case 'x':
      case 'X':
        action_note("");  // a new choice: the last one's note is old news
        raw_command_screen();
        break;
      case '1':
        console_write("\n");
        action_note("");
        dac_change_screen();
        break;
      case '2':
        console_write("\n");
        action_note("");
        key_move_screen();
        break;
      // The note is left alone here, so a mistyped answer does not wipe the last tool's result.
      default:
        break;
    }
  }
}
