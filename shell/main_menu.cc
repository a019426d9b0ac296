// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/main_menu.h"

#include <algorithm>
#include <cstddef>

#include "console/screen.h"
#include "shell/action_note.h"
#include "shell/data_files.h"
#include "shell/screen_help.h"

namespace {

// Builds the service and full menus at compile time and runs one of them in a loop: draw, wait for
// a choice, leave on an exit key, else save the cursors and call the function bound at the
// cursor's index. main_menu_bind has to come before main_menu_run, as an entry without a function
// is passed over. When a screen returns, the menu is drawn again from the same record.
constexpr const char* MAIN_MENU_TITLE =
    "<< FQ36 ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.28>";

// Cuts what does not fit: with size 4, "abcdef" becomes "abc" and the end mark. The size must be
// at least 1, as the end mark is written in any case.
constexpr void copy_text(char* to, size_t size, const char* from) {
  size_t n = 0;
  for (; from[n] != '\0' && n + 1 < size; ++n) to[n] = from[n];
  to[n] = '\0';
}

// The items come with the entries, when they are bound.
constexpr MenuRecord menu_record(int16_t cursor, const char* title) {
  MenuRecord menu{};
  menu.cursor = cursor;
  copy_text(menu.title, MENU_TITLE_SIZE, title);
  return menu;
}

void items_take(MenuRecord& menu, std::span<const MainMenuEntry> entries) {
  const size_t count = std::min(entries.size(), static_cast<size_t>(MENU_MAX_ITEMS));
  menu.count = static_cast<int16_t>(count);
  for (size_t i = 0; i < count; ++i) copy_text(menu.items[i], MENU_ITEM_SIZE, entries[i].text);
}

MainMenuScreens bound_screens;

bool leaves(int key) {
  const int low = key & 0xFF;
  return low == 0x1B || low == 'E' || low == 'e';
}

void run_entry(std::span<const MainMenuEntry> entries, int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= entries.size() || !entries[index].screen) return;
  entries[index].screen();
}

}  // namespace

int16_t menu_mode = 1;
constinit MenuRecord main_menu_full = menu_record(9, MAIN_MENU_TITLE);
// Not kept in menuptr.usp: every run starts the service menu on its second entry.
constinit MenuRecord main_menu_service = menu_record(1, MAIN_MENU_TITLE);

void main_menu_bind(const MainMenuScreens& screens) {
  bound_screens = screens;
  items_take(main_menu_service, screens.service);
  items_take(main_menu_full, screens.full);
}

void main_menu_run(int16_t mode) {
  menu_mode = mode;
  menu_cursors_load();
  std::string missing = vsr_intp_load();
  colour_temp_names_load();
  const std::string eht_missing = eht_limit_load();
  if (!eht_missing.empty()) missing += (missing.empty() ? "" : ", ") + eht_missing;
  // The menu's first drawing would wipe the messages at once: on a terminal
  // they stay until a key, once.
  if (!missing.empty()) {
    screen_help_show(HelpScreen::data_files_missing);
    action_note_wait("data files missing here: " + missing);
  }

  MenuRecord& menu = menu_mode == 0 ? main_menu_full : main_menu_service;
  for (;;) {
    clear_screen();
    screen_help_show(HelpScreen::main_menu);
    const int key = menu_show(menu, 0);
    if (leaves(key)) {
      clear_screen();
      cursor_show();
      attr_reset();
      return;
    }
    // Saved before the screen runs, so a screen that never returns loses nothing.
    menu_cursors_save();
    // What the last screen did is told until the next choice: a screen left
    // at once (a cancel, a quit) must not seem to have done it again.
    action_note("");
    attr_reset();
    cursor_show();
    clear_screen();
    if (menu_mode == 0) {
      run_entry(bound_screens.full, menu.cursor);
    } else {
      run_entry(bound_screens.service, menu.cursor);
    }
  }
}
