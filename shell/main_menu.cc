// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/main_menu.h"

#include <cstddef>
#include <span>

#include "console/screen.h"
#include "shell/action_note.h"
#include "shell/data_files.h"
#include "shell/screen_help.h"

namespace {

constexpr const char* MAIN_MENU_TITLE =
    "<< FQ36 ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.28>";

// Item texts are exact, trailing spaces included.
constexpr std::array<const char*, 10> SERVICE_ITEMS = {
    " 1) Load data from FILE  ", " 2) Adjust  VSR  setting ", " 3) Adjust OTHER setting ",
    " 4) Adjust Factory preset", " 5) Clear User preset    ", " 6) Save data to FILE    ",
    " 7) Special ADJUST       ", " 8) Information Service !", " 9) Show Version & Error ",
    "10) DDC EDID Data Setting",
};

constexpr std::array<const char*, 16> FULL_ITEMS = {
    " 1) Load data from FILE     ", " 2) Adjust  VSR  setting    ", " 3) Adjust OTHER setting    ",
    " 4) Adjust Factory preset   ", " 5) Clear User preset       ", " 6) Save data to FILE       ",
    " 7) Change EEPROM data      ", " 8) Special ADJUST          ", " 9) Information Service !!  ",
    "10) Show Version & Error    ", "11) Show input fH fV        ", "12) Read  EEPROM data       ",
    "13) Write EEPROM data       ", "14) Show all EEPROM data    ", "15) Verify EEPROM vs FILE   ",
    "16) Special Service         ",
};

constexpr void copy_text(char* to, size_t size, const char* from) {
  size_t n = 0;
  for (; from[n] != '\0' && n + 1 < size; ++n) to[n] = from[n];
  to[n] = '\0';
}

constexpr MenuRecord menu_record(int16_t cursor, const char* title,
                                 std::span<const char* const> items) {
  MenuRecord menu{};
  menu.cursor = cursor;
  menu.count = static_cast<int16_t>(items.size());
  copy_text(menu.title, MENU_TITLE_SIZE, title);
  for (size_t i = 0; i < items.size(); ++i) copy_text(menu.items[i], MENU_ITEM_SIZE, items[i]);
  return menu;
}

MainMenuScreens bound_screens;

bool leaves(int key) {
  const int low = key & 0xFF;
  return low == 0x1B || low == 'E' || low == 'e';
}

template <size_t N>
void run_entry(const std::array<ScreenFn, N>& screens, int16_t index) {
  if (index < 0 || static_cast<size_t>(index) >= N || !screens[index]) return;
  screens[index]();
}

}  // namespace

int16_t menu_mode = 1;
constinit MenuRecord main_menu_full = menu_record(9, MAIN_MENU_TITLE, FULL_ITEMS);
// Not kept in menuptr.usp: every run starts the service menu on its second entry.
constinit MenuRecord main_menu_service = menu_record(1, MAIN_MENU_TITLE, SERVICE_ITEMS);

void main_menu_bind(const MainMenuScreens& screens) { bound_screens = screens; }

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
