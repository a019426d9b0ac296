// Placeholder until the data files land.
#include "shell/data_files.h"

char colour_temp_names[COLOUR_TEMP_COUNT][COLOUR_NAME_SLOT] = {"9300K+8", "7500K", "6500K",
                                                               "9300K+27", "USER"};
int16_t eht_limit = 0;
float vsr_ref_fh[4] = {};
float vsr_ref_fv[4] = {};

void menu_cursors_bind(const std::array<MenuRecord*, 7>&) {}
void colour_names_bind(MenuRecord*, MenuRecord*) {}
void menu_cursors_load() {}
void menu_cursors_save() {}
void vsr_intp_load() {}
void colour_temp_names_load() {}
void eht_limit_load() {}
std::FILE* data_file_open(const char* name) { return std::fopen(name, "r"); }
