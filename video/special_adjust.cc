// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/special_adjust.h"

#include "console/screen.h"
#include "link/commands.h"
#include "link/dac_rows.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

MenuRecord tracking_menu = {
    0,
    4,
    "<< ADJUST COLOR TRACKING MENU >>( e:exit  q:quit ) <Ver0.28>",
    {"   R LOW LIGHT     ", "   G LOW LIGHT     ", "   B LOW LIGHT     ", ""},
    {},
};

namespace {

constexpr uint16_t LEVEL_STATUS = 4;  // status byte 4, bit 0: 1 = 1.0 Vpp
constexpr uint16_t CONTRAST_DAC = 0x12;
constexpr uint16_t VIDEO_LEVEL_RATIO = 0x8A;

struct SpecialEntry {
  const char* label;
  void (*run)();
};

// Answers "1" to "9"; the blank entries are offered and do nothing.
constexpr SpecialEntry SPECIAL_ENTRIES[9] = {
    {"Adjust VIDEO 1.0Vpp", video_level_adjust},
    {"Adjust color-tracking", colour_tracking_adjust},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
    {"", nullptr},
};

struct StoredDac {
  uint16_t dac;
  uint16_t eeprom_address;
};

// Brightness and low light as the monitor uses them normally, and at the
// highest brightness level with the LOW-LIGHT2 values; set in this order.
constexpr StoredDac NORMAL_STATE[4] = {{0x10, 0x86}, {0x18, 0x80}, {0x1A, 0x81}, {0x19, 0x82}};
constexpr StoredDac TRACKING_STATE[4] = {{0x10, 0x88}, {0x18, 0x8B}, {0x1A, 0x8C}, {0x19, 0x8D}};
constexpr uint16_t LOW_LIGHT2_BYTES[3] = {0x8B, 0x8C, 0x8D};

// A status read given up at the retry prompt is not written back: its
// 0xFFFF would switch on every option bit of the byte.
void set_video_level_bit(bool on) {
  uint16_t status = 0;
  if (monitor_read(STATUS_READ, LEVEL_STATUS, status) != 0) return;
  monitor_write(STATUS_WRITE, LEVEL_STATUS, static_cast<uint16_t>(on ? status | 1 : status & ~1u));
}

void set_state(const StoredDac (&state)[4]) {
  for (const StoredDac& stored : state) {
    monitor_write(DAC_WRITE, stored.dac, eeprom_read(stored.eeprom_address, 0xFF));
  }
}

void read_tracking_dacs() { dac_rows_load(tracking_dacs, tracking_menu.values); }

// One step of the ratio or a low-light value, held at 0xFF and 0; no limit
// flags here, unlike the video menus.
int16_t held_step(int16_t value, int key) {
  switch (key) {
    case KEY_UP:
    case KEY_RIGHT:
      return value > 0xFE ? 0xFF : static_cast<int16_t>(value + 1);
    case KEY_DOWN:
    case KEY_LEFT:
      return value < 1 ? 0 : static_cast<int16_t>(value - 1);
    default:
      return value;
  }
}

void show_ratio(int16_t ratio) {
  goto_xy(40, 14);
  console_printf("%2x", static_cast<unsigned>(static_cast<uint16_t>(ratio)));
}

}  // namespace

void special_adjust_menu() {
  for (;;) {
    clear_screen();
    screen_help_show(HelpScreen::special_adjust);
    console_write("<< SPECIAL ADUST MENU >>\n\n");
    for (int i = 0; i < 9; ++i) console_printf("%d:%s\n", i + 1, SPECIAL_ENTRIES[i].label);
    console_write("\nWhat data, do you want to change ( 1 - 9  ,  e:exit ) ? -> ");
    const char answer = read_answer();
    if (answer == 'e' || answer == 'E') return;
    if (answer < '1' || answer > '9') continue;
    console_write("\n");
    action_note("");  // a new choice: the last one's note is old news
    if (const auto run = SPECIAL_ENTRIES[answer - '1'].run) run();
  }
}

void video_level_adjust() {
  clear_screen();
  screen_help_show(HelpScreen::video_level);
  monitor_write(DAC_WRITE, CONTRAST_DAC, 0xFF);
  set_video_level_bit(true);
  console_write(
      "<< VIDEO LEVEL ADJUST MODE >>\n"
      "\n"
      " Please set video level at 1.0Vpp .\n"
      "    then hit return key ! ");
  wait_return();
  console_write(
      "\n"
      " Please adjust CONTRAST(1.0Vpp) using CURSOR KEY .\n"
      "\n"
      "    If you finished adjustment HIT RETURN KEY !\n"
      "\n");
  // The ratio stands as a fraction: n over FF after "x".
  goto_xy(1, 15);
  console_write("Contrast(1.0Vpp) = Contrast(0.7Vpp) x --- ");
  int16_t ratio = static_cast<int16_t>(eeprom_read(VIDEO_LEVEL_RATIO, 0xFF));
  show_ratio(ratio);
  goto_xy(40, 16);
  console_printf("%2x", 0xFFu);
  goto_xy(42, 15);

  for (;;) {
    const int key = read_key();
    if (key == 0x0D) break;
    ratio = held_step(ratio, key);
    show_ratio(ratio);
    EepromFailures given_up;
    given_up += eeprom_write(VIDEO_LEVEL_RATIO, 0xFF, static_cast<uint16_t>(ratio));
    monitor_write(DAC_WRITE, CONTRAST_DAC, 0xFF);
    action_note(stored_note("video level ratio", 1, given_up));
  }
  set_video_level_bit(false);
}

void colour_tracking_adjust() {
  clear_screen();
  screen_help_show(HelpScreen::colour_tracking_sure);
  set_state(NORMAL_STATE);
  console_write(
      "Here, adjust LOW LIGHT at highest BRIGHTNESS level.\n\n"
      "Are you sure ? (y/n) ");
  const char answer = read_answer();
  if (answer == 'n' || answer == 'N') return;
  attr_reset();
  cursor_show();
  set_state(TRACKING_STATE);
  screen_help_show(HelpScreen::colour_tracking);

  MenuRecord& menu = tracking_menu;
  read_tracking_dacs();
  int key = menu_show(menu, 1);
  bool edited = false;
  for (;;) {
    if (edited) key = menu_select(menu);
    const int command = key & 0xFF;
    if (command == 'q' || command == 'Q') break;
    if (command == 'e' || command == 'E') {
      EepromFailures given_up;
      for (size_t i = 0; i < tracking_dacs.size(); ++i) {
        given_up += eeprom_write(LOW_LIGHT2_BYTES[i], 0xFF, static_cast<uint16_t>(menu.values[i]));
      }
      action_note(stored_note("COLOR TRACKING", static_cast<int>(tracking_dacs.size()), given_up));
      break;
    }

    const int item = menu.cursor;
    for (;;) {
      // Each step starts from what the DACs hold now, not from the value shown.
      read_tracking_dacs();
      const int edit_key = read_key();
      // Unlike the video menus, ESC ends the edit loop here.
      if (edit_key == 0x1B) {
        key = edit_key;
        break;
      }
      if (edit_key == 0x0D && edited) break;
      edited = true;
      // The blank fourth item has no DAC: keys do nothing there.
      if (item >= static_cast<int>(tracking_dacs.size())) continue;
      attr_highlight();
      const int16_t value = held_step(menu.values[item], edit_key);
      monitor_write(DAC_WRITE, tracking_dacs[item], static_cast<uint16_t>(value));
      menu.values[item] = value;
      menu_redraw_item(menu);
    }
  }
  set_state(NORMAL_STATE);
}
