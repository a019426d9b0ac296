// The start-up data files: menu cursors (menuptr.usp), reference timings
// (vsrintp.dat), colour-temperature names (color.dat), the EHT limit
// (EHT_LMT.dat). Loaded once before the first main menu.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "console/menu.h"

inline constexpr int COLOUR_TEMP_COUNT = 5;
inline constexpr int COLOUR_NAME_SLOT = 24;  // 23 characters and the NUL

extern char colour_temp_names[COLOUR_TEMP_COUNT][COLOUR_NAME_SLOT];
extern int16_t eht_limit;
extern float vsr_ref_fh[4];
extern float vsr_ref_fv[4];

// The seven menus whose cursors menuptr.usp keeps, in the file's line order:
// main_menu_full, other_menu, video_menu1, non_vsr_menu, vsr_menu, intp_menu,
// eeprom_menu. The program entry binds them; an unbound slot is skipped (its
// line is written as the start value).
void menu_cursors_bind(const std::array<MenuRecord*, 7>& menus);
// The video menus that receive the colour names.
void colour_names_bind(MenuRecord* video_menu1, MenuRecord* video_menu2);

void menu_cursors_load();
void menu_cursors_save();
void vsr_intp_load();
void colour_temp_names_load();
void eht_limit_load();

// Opens a data file by its exact name, or failing that by the same name in
// any letter case (files copied from DOS): nullptr when neither exists.
std::FILE* data_file_open(const char* name);
