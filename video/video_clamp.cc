// SPDX-License-Identifier: GPL-2.0-or-later
#include "video/video_clamp.h"

#include <algorithm>
#include <array>

#include "console/screen.h"
#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "video/video_params.h"

namespace {

// The EEPROM address comes first here, while the struct of the same name in special_adjust.cc puts
// the DAC first; both fields are uint16_t, so swapped initialisers would still compile.
struct StoredDac {
  uint16_t eeprom_address;
  uint16_t dac;
};

// USER has no row in the tables: its ABL is the reference's, its sub-contrast
// the USER bytes that the colour-temperature calculation writes.
constexpr std::array<StoredDac, COLOUR_GROUP_SIZE> USER_DACS = {{
    {0x90, 0x1B},
    {0x7D, 0x13},
    {0x7E, 0x15},
    {0x7F, 0x14},
}};
constexpr int16_t USER_COLOUR_TEMP = 4;

// Takes the sum as int, before narrowing: 32760 + 16 = 32776 becomes 32767 instead of wrapping to
// a negative value.
int16_t saturate(int value) {
  return static_cast<int16_t>(std::clamp(value, int{INT16_MIN}, int{INT16_MAX}));
}

}  // namespace

void video_write_dacs(std::span<const ParamRow> rows, const int16_t* values, int first, int count) {
  for (int i = first; i < first + count; ++i) {
    monitor_write(DAC_WRITE, static_cast<uint16_t>(rows[i].dac), static_cast<uint16_t>(values[i]));
  }
}

int16_t video_edit_step(int16_t value, int key) {
  switch (key) {
    case KEY_UP:
    case KEY_RIGHT:
      return at_max ? value : saturate(value + 1);
    case KEY_DOWN:
    case KEY_LEFT:
      return at_min ? value : saturate(value - 1);
    case 'I':
    case 'i':
      // May overshoot the entry's range: 250 + 16 gives 266, which video_clamp_write then brings
      // back to 255 for an 8-bit row.
      return at_max ? value : saturate(value + 16);
    case 'D':
    case 'd':
      return at_min ? value : saturate(value - 16);
    default:
      return value;
  }
}

void video_clamp_write(std::span<const ParamRow> rows, int16_t* values, int entry) {
  const ParamRow& row = rows[entry];
  // Width 8 gives 255, width 4 gives 15 and width 1 gives 1.
  const int16_t limit = static_cast<int16_t>((1 << row.width) - 1);
  // Signed: a failed read (0xFFFF) counts as below the range.
  signed_limit_write(static_cast<uint16_t>(row.dac), limit, values[entry]);
}

void video_edit_entry(MenuRecord& menu, std::span<const ParamRow> rows, int entry, bool& edited) {
  for (;;) {
    const int key = read_key();
    // The very first Return after the menu opened is an edit key, not a way back.
    if (key == 0x0D && edited) return;
    edited = true;
    attr_highlight();
    // The clamp comes before the redraw so that the screen shows the limited value. Both menus
    // pass menu.cursor as entry, which keeps the edited value and the redrawn item the same.
    menu.values[entry] = video_edit_step(menu.values[entry], key);
    video_clamp_write(rows, menu.values, entry);
    menu_redraw_item(menu);
  }
}

int16_t monitor_colour_temp() {
  uint16_t status = 0;
  monitor_read(STATUS_READ, 0, status);
  // Status 0x40 gives 4 (USER); a read that leaves 0xFFFF gives 7, which colour_group_of turns
  // into group 0.
  return static_cast<int16_t>((status & 0x70) >> 4);
}

int16_t colour_group_of(int16_t colour_temp) {
  return colour_temp >= 0 && colour_temp < COLOUR_GROUPS ? colour_temp : 0;
}

EepromFailures video_restore_dacs() {
  EepromFailures given_up;
  const int16_t colour_temp = monitor_colour_temp();
  // Tested before colour_group_of, which would turn 4 into 0 and load the reference sub-contrast
  // instead of the USER bytes.
  if (colour_temp == USER_COLOUR_TEMP) {
    for (const StoredDac& stored : USER_DACS) {
      const EepromRead read = eeprom_read_result(stored.eeprom_address, 0xFF);
      given_up += read.result;
      monitor_write(DAC_WRITE, stored.dac, read.value);
    }
    return given_up;
  }
  // Colour temperature 2 starts at row 8, so rows 8 to 11 supply bytes 0x92, 0x77, 0x78 and 0x79.
  const int first = colour_group_of(colour_temp) * COLOUR_GROUP_SIZE;
  for (int i = first; i < first + COLOUR_GROUP_SIZE; ++i) {
    const ParamRow& row = video_params2[i];
    // Reads the EEPROM, not the menu's values, so edits left with Q vanish from these DACs.
    const EepromRead read = eeprom_read_result(static_cast<uint16_t>(row.eeprom_address),
                                               static_cast<uint16_t>(row.eeprom_mask));
    given_up += read.result;
    monitor_write(DAC_WRITE, static_cast<uint16_t>(row.dac), read.value);
  }
  return given_up;
}
