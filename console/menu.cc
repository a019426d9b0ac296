// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/menu.h"

#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "terminal/console.h"

namespace {

// Draws a menu record in two columns and lets the user move a reverse-video bar over it. menu_show
// writes the title, the items and optionally their values, then hands over to menu_select, which
// loops on read_key until Return, Escape or a listed letter ends it. The bar moves on a local
// index; the record's cursor takes the result when the selection ends.
struct LetterKey {
  int upper;
  int16_t item;
};

// Letter keys that end a selection, with the item each one first moves to.
constexpr LetterKey LETTER_KEYS[] = {{'A', 10}, {'E', 14}, {'Q', 26}, {'W', 32}};

// Rounded up, so an odd item goes to the first column: 9 items split into 5 and 4.
int16_t first_column_rows(const MenuRecord& menu) {
  return static_cast<int16_t>((menu.count + 1) / 2);
}

void write_text(const MenuRecord& menu, int16_t index) {
  const MenuPosition at = menu_item_position(menu, index);
  goto_xy(at.column, at.row);
  put_padded(menu.items[index], 25);
}

void write_value(const MenuRecord& menu, int16_t index) {
  const MenuPosition at = menu_item_position(menu, index);
  goto_xy(static_cast<int16_t>(at.column + 29), at.row);
  // Going through uint16_t keeps a negative value to four digits: -1 prints as ffff, not ffffffff.
  console_printf("%4x", static_cast<unsigned>(static_cast<uint16_t>(menu.values[index])));
}

int16_t clamped_cursor(const MenuRecord& menu) {
  if (menu.cursor < 0) return 0;
  if (menu.cursor >= menu.count) return static_cast<int16_t>(menu.count - 1);
  return menu.cursor;
}

}  // namespace

// With 9 items h is 5: item 4 lands at column 1, row 7, and item 5 starts the second column at 41,
// row 3.
MenuPosition menu_item_position(const MenuRecord& menu, int16_t index) {
  const int16_t h = first_column_rows(menu);
  if (index < h) return {1, static_cast<int16_t>(3 + index)};
  return {41, static_cast<int16_t>(3 + index - h)};
}

int menu_show(MenuRecord& menu, int show_values) {
  cursor_hide();
  goto_xy(1, 1);
  put_padded(menu.title, 79);
  for (int16_t i = 0; i < menu.count; ++i) {
    write_text(menu, i);
    if (show_values == 1) write_value(menu, i);
  }
  return menu_select(menu);
}

void menu_redraw_item(MenuRecord& menu) {
  cursor_hide();
  const int16_t index = clamped_cursor(menu);
  write_text(menu, index);
  write_value(menu, index);
}

int menu_select(MenuRecord& menu) {
  cursor_hide();
  // A cursor from menuptr.usp is not range-checked there; clamp it here.
  menu.cursor = clamped_cursor(menu);
  const int16_t n = menu.count;
  const int16_t h = first_column_rows(menu);
  int16_t cur = menu.cursor;
  for (;;) {
    const MenuPosition at = menu_item_position(menu, cur);
    goto_xy(at.column, at.row);
    attr_reverse();
    put_padded(menu.items[cur], 25);
    attr_reset();
    goto_xy(at.column, at.row);

    const int key = read_key();
    // The cursor is back at the item's start: the text goes over the bar as is.
    put_padded(menu.items[cur], 25);

    switch (key) {
      case KEY_UP:
        cur = cur == 0 ? static_cast<int16_t>(n - 1) : static_cast<int16_t>(cur - 1);
        continue;
      case KEY_DOWN:
        cur = cur == n - 1 ? 0 : static_cast<int16_t>(cur + 1);
        continue;
      case KEY_LEFT:
      case KEY_RIGHT:
        // Left and right do the same: they cross to the same row of the other column. Without a
        // partner there the bar stays: of 9 items, item 4 would need item 9.
        if (cur < h) {
          if (cur + h < n) cur = static_cast<int16_t>(cur + h);
        } else {
          cur = static_cast<int16_t>(cur - h);
        }
        continue;
      case 0x0D:
        attr_highlight();
        write_text(menu, cur);
        menu.cursor = cur;
        attr_reset();
        return key;
      case 0x1B:
        menu.cursor = cur;
        return key;
      default:
        break;
    }
    // Folded for the comparison alone; the caller gets the key as typed, so 'e' returns 'e'.
    const int upper = (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
    for (const auto& letter : LETTER_KEYS) {
      if (letter.upper != upper) continue;
      // A letter whose item does not exist still ends the selection, but menu.cursor keeps its
      // value from entry and the moves made since are dropped.
      if (letter.item < n) {
        attr_highlight();
        write_text(menu, letter.item);
        menu.cursor = letter.item;
        attr_reset();
      }
      return key;
    }
  }
}

void menu_item_append(MenuRecord& menu, int index, const char* text) {
  char* item = menu.items[index];
  const size_t used = std::strlen(item);
  // The size counts the terminating NUL: an item of 30 characters has room for 9 more, and the
  // rest is cut.
  std::snprintf(item + used, MENU_ITEM_SIZE - used, "%s", text);
}
