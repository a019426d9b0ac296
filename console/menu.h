// SPDX-License-Identifier: GPL-2.0-or-later
// The menu record every screen is built from, and the widget that draws it in
// one or two columns and moves the bar over it.
#pragma once

#include <cstdint>

inline constexpr int MENU_MAX_ITEMS = 40;
inline constexpr int MENU_TITLE_SIZE = 75;
inline constexpr int MENU_ITEM_SIZE = 40;

struct MenuRecord {
  int16_t cursor;
  int16_t count;
  char title[MENU_TITLE_SIZE];
  char items[MENU_MAX_ITEMS][MENU_ITEM_SIZE];
  int16_t values[MENU_MAX_ITEMS];
};

// Screen position of item index (column, row) by the layout rule.
struct MenuPosition {
  int16_t column;
  int16_t row;
};
MenuPosition menu_item_position(const MenuRecord& menu, int16_t index);

int menu_show(MenuRecord& menu, int show_values);
void menu_redraw_item(MenuRecord& menu);
int menu_select(MenuRecord& menu);

// Appends text to an item, never past its slot (the colour-name splice).
void menu_item_append(MenuRecord& menu, int index, const char* text);
