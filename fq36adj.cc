// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "service/ddc_edid.h"
#include "service/eeprom_cell.h"
#include "service/eeprom_image.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  ProgramScreens screens;
  MainMenuScreens& menu = screens.main_menu;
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
