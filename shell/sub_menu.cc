// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/sub_menu.h"

#include "console/screen.h"
#include "shell/action_note.h"

namespace {

constexpr int ESC = 0x1B;

}  // namespace

int sub_menu_choose(MenuRecord& menu, HelpScreen help, SubMenuLeave leave) {
  clear_screen();
  screen_help_show(help);
  const int key = menu_show(menu, 0) & 0xFF;
  if (key == 'e' || key == 'E') return -1;
  if (leave == SubMenuLeave::e_or_escape && key == ESC) return -1;
  attr_reset();
  cursor_show();
  clear_screen();
  // A new choice: the note of the one before is old news.
  action_note("");
  return menu.cursor;
}
