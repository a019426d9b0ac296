// SPDX-License-Identifier: GPL-2.0-or-later
// VIDEO MENU1: the reference colour temperature and the settings shared by all
// colour temperatures. "E" stores, then offers the colour-temperature
// calculation and the LOW-LIGHT2 refresh; "A" hands over to VIDEO MENU2.
#include <array>
#include <string>

#include "console/menu.h"
#include "console/screen.h"
#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"
#include "video/colour_temp.h"
#include "video/video_clamp.h"
#include "video/video_menus.h"
#include "video/video_params.h"

// Items 0 to 3 receive colour name 0 at start-up (the shell appends it).
MenuRecord video_menu1 = {
    0,
    VIDEO_ENTRIES1,
    "<< FQ36 ADJUST PROGRAM VIDEO MENU1 >> <Ver0.28>",
    {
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

namespace {

struct LowLightCopy {
  uint16_t dac;
  uint16_t eeprom_address;
};

// The LOW-LIGHT2 bytes take the low-light DACs as they stand, in this order.
constexpr std::array<LowLightCopy, 3> LOW_LIGHT2_COPIES = {{
    {0x18, 0x8B},
    {0x1A, 0x8C},
    {0x19, 0x8D},
}};

bool answered_yes(const char* question) {
  console_write(question);
  const char answer = read_answer();
  return answer == 'y' || answer == 'Y';
}

void save_and_leave() {
  clear_screen();
  screen_help_show(HelpScreen::video_menu1_questions);
  const StoredRows stored = param_rows_store(video_params1, video_menu1.values);
  std::string note = stored_note("VIDEO MENU1", stored.rows, stored.given_up);
  // What the calculation and the refresh lose is told after what they did.
  EepromFailures given_up;
  if (answered_yes(" Start automatic calculation. OK (y/n) ? -> ")) {
    clear_screen();
    // Short enough for the status row with both answers yes.
    note += colour_temp_calculate(given_up) ? ", temps worked out" : ", no color.dat";
  }
  if (answered_yes(" Refresh LOW-LIGHT2 data (y/n) ? -> ")) {
    note += ", LOW-LIGHT2 set";
    for (const LowLightCopy& copy : LOW_LIGHT2_COPIES) {
      uint16_t value = 0;
      monitor_read(DAC_READ, copy.dac, value);
      given_up += eeprom_write(copy.eeprom_address, 0xFF, value);
    }
  }
  given_up += video_restore_dacs();
  action_note(with_give_ups(note, given_up));
  attr_reset();
}

}  // namespace

void video_menu1_run() {
  MenuRecord& menu = video_menu1;
  at_max = 0;
  at_min = 0;
  param_rows_load(video_params1, menu.values);
  // The monitor shows colour temperature 0 while this menu is open.
  video_write_dacs(video_params1, menu.values, 0, COLOUR_GROUP_SIZE);
  attr_reset();
  cursor_show();
  goto_xy(2, 17);
  console_write(
      " All data ( except * ) are memoried.\n"
      "--------------------------------------------------------------\n"
      " E:Exit and Calculate other color temp data automatically\n"
      " A:Adujst other color temp data\n"
      " Q:Quit");

  screen_help_show(HelpScreen::video_menu1);
  int key = menu_show(menu, 1);
  bool edited = false;
  // Kept apart from VIDEO MENU2's loop: E calculates, A hands over, no group loads.
  for (;;) {
    if (edited) key = menu_select(menu);
    const int command = key & 0xFF;
    // E stores and goes on to the calculation and LOW-LIGHT2 (VIDEO MENU2's E only stores).
    if (command == 'e' || command == 'E') {
      save_and_leave();
      return;
    }
    if (command == 'q' || command == 'Q') {
      clear_screen();
      // Left without storing: no note follows to tell of a read given up.
      (void)video_restore_dacs();
      attr_reset();
      return;
    }
    if (command == 'a' || command == 'A') {
      attr_reset();
      clear_screen();
      // VIDEO MENU2 stores or restores on its own way out; nothing more here.
      video_menu2_run();
      return;
    }

    // Unlike VIDEO MENU2, no key loads a colour group: colour temperature 0 stays shown.
    video_edit_entry(menu, video_params1, menu.cursor, edited);
  }
}
