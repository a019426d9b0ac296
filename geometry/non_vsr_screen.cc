// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/non_vsr_screen.h"

#include <string>
#include <string_view>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/data_files.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

MenuRecord non_vsr_menu = {
    0,
    9,
    "<< FQ36 ADJUST PROGRAM NON-VSR MENU >> ( e:exit q:quit ) <Ver0.28>",
    {
        "   EHT               ",
        " * H.SIZE            ",
        "   H.POSITION        ",
        "   V.SIZE            ",
        "   V.POSITION        ",
        " * V.PCC             ",
        "   V.PCC BALANCE     ",
        "   TRAPEZOID         ",
        "   PARALLELOGRAM     ",
    },
    {},
};

namespace {

constexpr int16_t EHT_DAC = 0x11;

// "H.SIZE and V.PCC": the items the store leaves out (marked * on the screen),
// named from the menu so that the note follows the table.
std::string unstored_items() {
  std::string names;
  int count = 0;
  for (int16_t i = 0; i < non_vsr_menu.count; ++i) {
    if (non_vsr_rows[i].stored) continue;
    std::string_view item = non_vsr_menu.items[i];
    while (!item.empty() && (item.front() == ' ' || item.front() == '*')) item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (count++ > 0) names += " and ";
    names += item;
  }
  return names;
}

}  // namespace

void non_vsr_apply(int16_t item) {
  const ParamRow& row = non_vsr_rows[item];
  // Signed here: a value stepped below 0 (or a failed read's 0xFFFF) comes back as 0.
  int16_t limit = 255;
  if (row.width == 10) {
    limit = 1023;
  } else if (row.dac == EHT_DAC) {
    // EHT_LMT.dat can only lower the limit: above 255 the 8-bit DAC would wrap.
    limit = eht_limit < 255 ? eht_limit : 255;
  }
  signed_limit_write(static_cast<uint16_t>(row.dac), limit, non_vsr_menu.values[item]);
}

void non_vsr_screen() {
  // Cleared on opening; the factory preset screen keeps what it finds.
  at_max = 0;
  at_min = 0;
  param_rows_load(non_vsr_rows, non_vsr_menu.values);
  attr_reset();
  cursor_show();
  goto_xy(2, 22);
  console_write(" All data ( except * ) are memoried.");

  screen_help_show(HelpScreen::non_vsr);
  int key = menu_show(non_vsr_menu, 1);
  bool editing = false;
  for (;;) {
    if (editing) key = menu_select(non_vsr_menu);
    key &= 0xFF;
    if (key == 'e' || key == 'E') break;
    if (key == 'q' || key == 'Q') {
      clear_screen();
      attr_reset();
      return;
    }
    // Any other key, ESC included, edits the item under the cursor.
    for (;;) {
      const int k = read_key();
      // The first carriage return after opening is an edit key that changes nothing.
      if (editing && k == 0x0D) break;
      editing = true;
      attr_highlight();
      // Steps the value shown, not a fresh DAC reading.
      int16_t& v = non_vsr_menu.values[non_vsr_menu.cursor];
      if ((k == KEY_UP || k == KEY_RIGHT) && !at_max) v = static_cast<int16_t>(v + 1);
      if ((k == KEY_DOWN || k == KEY_LEFT) && !at_min) v = static_cast<int16_t>(v - 1);
      if ((k == 'I' || k == 'i') && !at_max) v = static_cast<int16_t>(v + 16);
      if ((k == 'D' || k == 'd') && !at_min) v = static_cast<int16_t>(v - 16);
      // Every key, one that changes nothing too, ends in a limit check and a DAC write.
      non_vsr_apply(non_vsr_menu.cursor);
      menu_redraw_item(non_vsr_menu);
    }
  }

  clear_screen();
  const StoredRows stored = param_rows_store(non_vsr_rows, non_vsr_menu.values);
  std::string note = stored_note("NON-VSR", stored.rows, stored.given_up);
  // The partial store's note fills the row already.
  if (stored.given_up.writes.none()) note += "; " + unstored_items() + " not stored";
  action_note(note);
  attr_reset();
}
