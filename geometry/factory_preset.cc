// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/factory_preset.h"

#include "console/screen.h"
#include "link/commands.h"
#include "link/dac_rows.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

MenuRecord preset_menu = {
    0,
    8,
    "<< FQ36 ADJUST PROGRAM PRESET MENU >>( e:exit q:quit )<Ver0.28>",
    {
        "   H.SIZE            ",
        "   H.POSI            ",
        "   V.SIZE            ",
        "   V.POSI            ",
        "   V.PCC             ",
        "   V.PCC BALANCE     ",
        "   TRAPEZOID         ",
        "   PARALLEL          ",
    },
    {},
};

namespace {

constexpr int16_t PRESET_TIMINGS = 8;  // numbers 0..7; 8 and above: no preset timing

uint16_t read_timing_number() {
  uint16_t number = 0;
  monitor_read(TIMING_NUMBER_READ, 0, number);
  return number;
}

enum class After { ask_another, main_menu };

// The adjustment of the one timing the monitor is fed.
After adjust_timing() {
  clear_screen();
  screen_help_show(HelpScreen::preset_timing);
  console_write("Input any PRESET timing that you want to adjust. \n");
  console_write("   Then hit RETURN key.\n");
  wait_return();
  console_write("\n");
  const uint16_t t1 = read_timing_number();
  // Signed: a given-up read (0xFFFF) counts as -1, a preset timing.
  if (static_cast<int16_t>(t1) >= PRESET_TIMINGS) {
    console_write("It's not PRESET timing !!   Check your timing !!! \n");
    console_write("   Hit RETURN key.\n");
    screen_help_show(HelpScreen::warning_wait);
    wait_return();
    return After::ask_another;
  }

  // The limit flags are not cleared: the first key may find those of another screen.
  clear_screen();
  read_preset_dacs();
  screen_help_show(HelpScreen::preset);
  int key = menu_show(preset_menu, 1);
  bool editing = false;
  for (;;) {
    if (editing) key = menu_select(preset_menu);
    key &= 0xFF;
    if (key == 'q' || key == 'Q') {
      attr_reset();
      return After::main_menu;
    }
    if (key == 'e' || key == 'E') break;
    // Any other key, ESC included, edits the item under the cursor.
    for (;;) {
      const int k = read_key();
      // The first carriage return after opening is an edit key that changes nothing.
      if (editing && k == 0x0D) break;
      editing = true;
      attr_highlight();
      // Unsigned here; the value shown is stepped, not a fresh DAC reading.
      const auto v = static_cast<uint16_t>(preset_menu.values[preset_menu.cursor]);
      preset_menu.values[preset_menu.cursor] =
          static_cast<int16_t>(limit_row_stepped(k, v, preset_limits[preset_menu.cursor]));
      preset_apply(preset_menu.cursor);
      menu_redraw_item(preset_menu);
    }
  }

  const uint16_t t2 = read_timing_number();
  if (t2 != t1) {
    action_note("preset " + std::to_string(t1) + " not stored: the input changed to timing " +
                std::to_string(t2));
    console_write("<< WARNING !! >>   Don't change Preset timing !! \n");
    screen_help_show(HelpScreen::warning_wait);
    wait_return();
    return After::main_menu;
  }
  if (monitor_write(PRESET_STORE, 0, 0) == 0) {
    action_note("preset " + std::to_string(t1) + " stored in the monitor");
  } else {
    action_note("preset " + std::to_string(t1) + " not stored: the link gave up");
  }
  return After::ask_another;
}

}  // namespace

void read_preset_dacs() { dac_rows_load(preset_limits, preset_menu.values); }

void preset_apply(int16_t item) {
  // Unsigned here: a failed read's 0xFFFF lies above every max. 0 lies at or
  // below every min, so it sets at_min: no check of its own.
  limit_row_write(preset_limits[item], preset_menu.values[item]);
}

void factory_preset_screen() {
  for (;;) {
    if (adjust_timing() == After::main_menu) return;
    attr_reset();
    clear_screen();
    screen_help_show(HelpScreen::preset_another);
    console_write("Another timing adjust ? (y/n) ");
    const char answer = read_answer();
    if (answer == 'n' || answer == 'N') {
      attr_reset();
      return;
    }
    // Another timing: the last one's note is old news.
    action_note("");
  }
}

void clear_user_presets() {
  clear_screen();
  screen_help_show(HelpScreen::clear_user);
  console_write("Erase All 'User Preset DATA' .  Okay ? (y/n) ");
  const char answer = read_answer();
  if (answer != 'y' && answer != 'Y') return;
  EepromFailures given_up;
  for (uint16_t address = USER_PRESET_FIRST; address <= USER_PRESET_LAST; ++address) {
    given_up += eeprom_write(address, 0xFF, 0xFF);
  }
  for (const MarkerWord& marker : USER_PRESET_MARKERS) {
    given_up += eeprom_write(marker.address, 0xFFFF, marker.value);
  }
  action_note(with_give_ups("user presets cleared", given_up));
}
