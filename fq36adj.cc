// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "service/ddc_edid.h"
#include "service/eeprom_cell.h"
#include "service/eeprom_image.h"
#include "shell/main_menu.h"
#include "shell/program.h"
#include "video/video_menus.h"

int main(int argc, char** argv) {
  ProgramScreens screens;
  // menuptr.usp's line order: main_menu_full, other_menu, video_menu1,
  // non_vsr_menu, vsr_menu, intp_menu, eeprom_menu.
  screens.cursor_menus[0] = &main_menu_full;
  screens.cursor_menus[2] = &video_menu1;
  screens.video_menu1 = &video_menu1;
  screens.video_menu2 = &video_menu2;
  MainMenuScreens& menu = screens.main_menu;

  // EEPROM image files, direct access, DDC EDID.
  menu.service[0] = eeprom_load_file;
  menu.service[5] = eeprom_save_file;
  menu.service[9] = ddc_edid_setting;
  menu.full[0] = eeprom_load_file;
  menu.full[5] = eeprom_save_file;
  menu.full[11] = eeprom_cell_read;
  menu.full[12] = eeprom_cell_write;
  menu.full[13] = eeprom_dump_all;
  menu.full[14] = eeprom_verify_file;
  return program_main(argc, argv, screens);
}
