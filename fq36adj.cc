// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "geometry/eeprom_menu.h"
#include "geometry/factory_preset.h"
#include "geometry/non_vsr_screen.h"
#include "geometry/other_menu.h"
#include "geometry/vsr_menu.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  ProgramScreens screens;

  // Geometry and timing adjustment.
  screens.main_menu.service[1] = vsr_menu_run;
  screens.main_menu.service[2] = other_menu_screen;
  screens.main_menu.service[3] = factory_preset_screen;
  screens.main_menu.service[4] = clear_user_presets;
  screens.main_menu.full[1] = vsr_menu_run;
  screens.main_menu.full[2] = other_menu_screen;
  screens.main_menu.full[3] = factory_preset_screen;
  screens.main_menu.full[4] = clear_user_presets;
  screens.main_menu.full[6] = eeprom_menu_screen;
  screens.cursor_menus[1] = &other_menu;
  screens.cursor_menus[3] = &non_vsr_menu;
  screens.cursor_menus[4] = &vsr_menu;
  screens.cursor_menus[5] = &intp_menu;
  screens.cursor_menus[6] = &eeprom_menu;

  return program_main(argc, argv, screens);
}
