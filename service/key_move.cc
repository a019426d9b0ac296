// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/key_move.h"

#include <string>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

struct KeyBinding {
  int key;  // as read_key folds it
  uint16_t front_key;
  const char* name;  // the front key, as the screen calls it
};

// The monitor has one pair of arrow keys: left goes with down, right with up.
constexpr KeyBinding KEY_BINDINGS[] = {
    {0x1B, FRONT_KEY_1, "[1]"},           {KEY_DOWN, FRONT_KEY_DOWN, "[Down]"},
    {KEY_LEFT, FRONT_KEY_DOWN, "[Down]"}, {KEY_UP, FRONT_KEY_UP, "[Up]"},
    {KEY_RIGHT, FRONT_KEY_UP, "[Up]"},    {0x0D, FRONT_KEY_2, "[2]"},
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
      if (binding.key != key) continue;
      const bool sent = monitor_write(FRONT_KEY_PRESS, binding.front_key, 0) == 0;
      action_note(std::string(sent ? "pressed " : "not pressed (the link gave up): ") +
                  binding.name);
    }
  }
}
