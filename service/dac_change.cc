// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/dac_change.h"

#include <cstdint>

#include "console/screen.h"
#include "link/commands.h"
#include "link/dac_rows.h"
#include "link/link.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

MenuRecord dac_change_menu = {
    0,
    DAC_CHANGE_ITEMS,
    "<< FQ36 ADJUST PROGRAM  DAC CHANGE MENU >> ( e:exit ) <Ver0.28>",
    {
        "   H.DRIVE DUTY      ", "   H.DRIVE +B        ", "   H.SIZE            ",
        "   H.POSITION        ", "   V.SIZE            ", "   V.POSITION        ",
        "   V.PCC GAIN        ", "   V.PCC CORNER      ", "   V.PCC BALANCE     ",
        "   TRAPEZOID         ", "   PARALLELOGRAM     ", "   V.LIN S           ",
        "   V.LIN C           ", "   H.MOIRE           ", "   V.MOIRE           ",
        "   EHT               ", "   ROTATION          ", "   CONTRAST          ",
        "   OSD CONTRAST      ", "   R SUBCONT         ", "   G SUBCONT         ",
        "   B SUBCONT         ", "   R LOW LIGHT       ", "   G LOW LIGHT       ",
        "   B LOW LIGHT       ", "   BRIGHTNESS        ", "   ABL               ",
        "   PEDESTAL CLAMP    ", "   RE_BLK ADJUST     ",
    },
    {},
};

// max, min, DAC. The EHT row is bounded by itself alone: the EHT limit of the
// NON-VSR settings plays no part here.
const std::array<DacLimitRow, DAC_CHANGE_ITEMS> dac_change_limits = {{
    {0xFF, 0, 7},    // H.DRIVE DUTY
    {0xFF, 0, 12},   // H.DRIVE +B
    {0x3FF, 0, 10},  // H.SIZE
    {0xFF, 0, 5},    // H.POSITION
    {0xFF, 0, 6},    // V.SIZE
    {0xFF, 0, 0},    // V.POSITION
    {0xFF, 0, 2},    // V.PCC GAIN
    {0xFF, 0, 11},   // V.PCC CORNER
    {0xFF, 0, 4},    // V.PCC BALANCE
    {0xFF, 0, 3},    // TRAPEZOID
    {0xFF, 0, 1},    // PARALLELOGRAM
    {0xFF, 0, 8},    // V.LIN S
    {0xFF, 0, 9},    // V.LIN C
    {0xFF, 0, 14},   // H.MOIRE
    {0xFF, 0, 15},   // V.MOIRE
    {0xFF, 0, 17},   // EHT
    {0xFF, 0, 13},   // ROTATION
    {0xFF, 0, 18},   // CONTRAST
    {0xF, 0, 22},    // OSD CONTRAST
    {0xFF, 0, 19},   // R SUBCONT
    {0xFF, 0, 21},   // G SUBCONT
    {0xFF, 0, 20},   // B SUBCONT
    {0xFF, 0, 24},   // R LOW LIGHT
    {0xFF, 0, 26},   // G LOW LIGHT
    {0xFF, 0, 25},   // B LOW LIGHT
    {0xFF, 0, 16},   // BRIGHTNESS
    {0xFF, 0, 27},   // ABL
    {1, 0, 28},      // PEDESTAL CLAMP
    {0xF, 0, 23},    // RE_BLK ADJUST
}};

namespace {

bool is_exit(int key) {
  key &= 0xFF;
  return key == 'e' || key == 'E';
}

}  // namespace

void dac_change_send(int item) {
  limit_row_write(dac_change_limits[item], dac_change_menu.values[item]);
}

void dac_change_screen() {
  clear_screen();
  dac_rows_load(dac_change_limits, dac_change_menu.values);
  attr_reset();
  cursor_show();
  goto_xy(2, 24);
  console_write("  These data are not memoried .");

  // The limit flags are not cleared: the first step may find those of another screen.
  screen_help_show(HelpScreen::dac_change);
  int key = menu_show(dac_change_menu, 1);
  bool edited = false;  // since the screen opened, not since the item was chosen
  for (;;) {
    if (is_exit(key)) {
      clear_screen();
      attr_reset();
      return;
    }
    // Every other key that ends the choice (Enter, Esc, a letter) edits the item.
    const int item = dac_change_menu.cursor;
    for (;;) {
      const int k = read_key();
      // The first key after opening is always an edit key; Enter there resends the value.
      if (k == 0x0D && edited) break;
      edited = true;
      attr_highlight();
      const auto v = static_cast<uint16_t>(dac_change_menu.values[item]);
      dac_change_menu.values[item] =
          static_cast<int16_t>(limit_row_stepped(k, v, dac_change_limits[item]));
      dac_change_send(item);
      attr_highlight();
      menu_redraw_item(dac_change_menu);
    }
    key = menu_select(dac_change_menu);
  }
}
