// SPDX-License-Identifier: GPL-2.0-or-later
// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "geometry/eeprom_menu.h"
#include "geometry/factory_preset.h"
#include "geometry/non_vsr_screen.h"
#include "geometry/other_menu.h"
#include "geometry/vsr_menu.h"
#include "service/batch_operations.h"
#include "service/ddc_edid.h"
#include "service/eeprom_cell.h"
#include "service/eeprom_image.h"
#include "service/information.h"
#include "service/input_frequency_watch.h"
#include "service/special_service.h"
#include "service/version_error.h"
#include "shell/main_menu.h"
#include "shell/program.h"
#include "video/special_adjust.h"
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

  // Geometry and timing adjustment.
  menu.service[1] = vsr_menu_run;
  menu.service[2] = other_menu_screen;
  menu.service[3] = factory_preset_screen;
  menu.service[4] = clear_user_presets;
  menu.full[1] = vsr_menu_run;
  menu.full[2] = other_menu_screen;
  menu.full[3] = factory_preset_screen;
  menu.full[4] = clear_user_presets;
  menu.full[6] = eeprom_menu_screen;
  screens.cursor_menus[1] = &other_menu;
  screens.cursor_menus[3] = &non_vsr_menu;
  screens.cursor_menus[4] = &vsr_menu;
  screens.cursor_menus[5] = &intp_menu;
  screens.cursor_menus[6] = &eeprom_menu;

  // Video and colour.
  menu.service[6] = special_adjust_menu;
  menu.full[7] = special_adjust_menu;

  // Information, version, frequency watch, special service.
  menu.service[7] = information_loop;
  menu.service[8] = version_error_show;
  menu.full[8] = information_loop;
  menu.full[9] = version_error_show;
  menu.full[10] = input_frequency_watch;
  menu.full[15] = special_service_run;

  // Batch mode: the same work without the menus.
  screens.batch = BATCH_OPERATIONS;
  static_assert(BATCH_OPERATIONS[static_cast<size_t>(BatchOp::save)] == batch_save &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::load)] == batch_load &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::verify)] == batch_verify &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::dump)] == batch_dump &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::read)] == batch_read &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::write)] == batch_write &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::edid_show)] == batch_edid_show &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::edid_set)] == batch_edid_set &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::info)] == batch_info &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::diff)] == batch_diff &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::undo)] == batch_undo &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::restore)] == batch_restore &&
                    BATCH_OPERATIONS[static_cast<size_t>(BatchOp::extract)] == batch_extract,
                "each operation bound at its BatchOp's place");
  return program_main(argc, argv, screens);
}
