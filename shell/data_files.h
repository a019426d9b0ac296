// SPDX-License-Identifier: GPL-2.0-or-later
// The start-up data files: menu cursors (menuptr.usp), reference timings
// (vsrintp.dat), colour-temperature names (color.dat), the EHT limit
// (EHT_LMT.dat). Loaded once before the first main menu.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/menu.h"
#include "files/text_files.h"

// The files the menus write in the working folder: the menu cursors, and
// the image-name memo of the image screens.
inline constexpr const char* MENU_CURSORS_FILE = "menuptr.usp";
inline constexpr const char* IMAGE_NAME_MEMO = "FQ36adj.usp";
// The files the menus only read there: the reference timings, the colour
// names and the EHT limit.
inline constexpr const char* VSR_INTP_FILE = "vsrintp.dat";
inline constexpr const char* COLOUR_FILE = "color.dat";
inline constexpr const char* EHT_LIMIT_FILE = "EHT_LMT.dat";
inline constexpr const char* DATA_FILES_READ[] = {VSR_INTP_FILE, COLOUR_FILE, EHT_LIMIT_FILE};

inline constexpr int COLOUR_TEMP_COUNT = 5;
inline constexpr int COLOUR_NAME_SLOT = 24;  // 23 characters and the NUL
inline constexpr int DATA_LINE_LENGTH = 79;  // longest line kept of color.dat
inline constexpr int MENU_CURSOR_COUNT = 7;

extern char colour_temp_names[COLOUR_TEMP_COUNT][COLOUR_NAME_SLOT];
extern int16_t eht_limit;
extern float vsr_ref_fh[4];
extern float vsr_ref_fv[4];

// The seven menus whose cursors menuptr.usp keeps, in the file's line order
// (the program's table of them is in bindings/program_screens.cc). The
// program entry binds them before the load. An unbound slot
// keeps its line's value aside (start value 9 for the first, 0 for the
// others) and writes it back unchanged, so a menu missing from this build
// loses nothing.
void menu_cursors_bind(const std::array<MenuRecord*, MENU_CURSOR_COUNT>& menus);
// The video menus that receive the colour names. Their item texts as they
// stand now are the base the names are appended to.
void colour_names_bind(MenuRecord* video_menu1, MenuRecord* video_menu2);

void menu_cursors_load();
// menuptr.usp is written beside and renamed over the old one: a crash leaves
// the old file or the new one, never an empty one. It is written only when the
// file's bytes differ from the seven lines (missing, short, spaced otherwise).
void menu_cursors_save();
// The two loads that print a message for a missing file give back why it
// could not be opened ("vsrintp.dat: no such file"); empty when it was read.
std::string vsr_intp_load();
// A name longer than 23 characters is cut to 23. The splice puts exactly one
// name on each video item, however often this runs.
void colour_temp_names_load();
std::string eht_limit_load();

// The bodies of the four loads, from a file already open (the loads open the
// file, call these and close it); what a missing file means stays in the loads.
// colour_temp_names_read fills the names only: the splice is the load's.
void menu_cursors_read(std::FILE* file);
void vsr_intp_read(std::FILE* file);
void colour_temp_names_read(std::FILE* file);
void eht_limit_read(std::FILE* file);
