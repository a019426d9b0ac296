// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/key_move.h"

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "terminal/console.h"
#include "shell/screen_help.h"

namespace {

struct KeyBinding {
  int key;  // as read_key folds it
  uint16_t front_key;
};

// The monitor has one pair of arrow keys: left goes with down, right with up.
constexpr KeyBinding KEY_BINDINGS[] = {
    {0x1B, FRONT_KEY_1},    {KEY_DOWN, FRONT_KEY_DOWN}, {KEY_LEFT, FRONT_KEY_DOWN},
    {KEY_UP, FRONT_KEY_UP}, {KEY_RIGHT, FRONT_KEY_UP},  {0x0D, FRONT_KEY_2},
};

}  // namespace

void key_move_screen() {
  clear_screen();
  screen_help_show(HelpScreen::key_move);
  console_write("<<  KEY MOVE  >>\n");
  console_write("\n");
  console_write("      [1] key ... ESC\n");
  console_write("    [Down]key ... cursor(Down)\n");
  console_write("    [ Up ]key ... cursor(Up)\n");
  console_write("      [2] key ... CR\n");
  console_write("\n");
  console_write("    (  End )\n");
  for (;;) {
    const int key = read_key();
    if (key == 'e' || key == 'E') return;
    for (const KeyBinding& binding : KEY_BINDINGS) {
      if (binding.key == key) monitor_write(FRONT_KEY_PRESS, binding.front_key, 0);
    }
  }
}
