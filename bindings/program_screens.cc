// SPDX-License-Identifier: GPL-2.0-or-later
#include "bindings/program_screens.h"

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
#include "video/special_adjust.h"
#include "video/video_menus.h"

namespace {

// The texts are exact, trailing spaces included.
constexpr MainMenuEntry SERVICE_MENU[] = {
    {" 1) Load data from FILE  ", eeprom_load_file},
    {" 2) Adjust  VSR  setting ", vsr_menu_run},
    {" 3) Adjust OTHER setting ", other_menu_screen},
    {" 4) Adjust Factory preset", factory_preset_screen},
    {" 5) Clear User preset    ", clear_user_presets},
    {" 6) Save data to FILE    ", eeprom_save_file},
    {" 7) Special ADJUST       ", special_adjust_menu},
    {" 8) Information Service !", information_loop},
    {" 9) Show Version & Error ", version_error_show},
    {"10) DDC EDID Data Setting", ddc_edid_setting},
};

// Not the service menu with entries added at the end: Change EEPROM data takes place 7, so Special
// ADJUST moves from 7 to 8, Information Service from 8 to 9 and Show Version & Error from 9 to 10,
// while DDC EDID Data Setting has no entry here. An index into one table therefore does not carry
// over to the other. Each text is padded to 28 characters, against 25 in the service table.
constexpr MainMenuEntry FULL_MENU[] = {
    {" 1) Load data from FILE     ", eeprom_load_file},
    {" 2) Adjust  VSR  setting    ", vsr_menu_run},
    {" 3) Adjust OTHER setting    ", other_menu_screen},
    {" 4) Adjust Factory preset   ", factory_preset_screen},
    {" 5) Clear User preset       ", clear_user_presets},
    {" 6) Save data to FILE       ", eeprom_save_file},
    {" 7) Change EEPROM data      ", eeprom_menu_screen},
    {" 8) Special ADJUST          ", special_adjust_menu},
    {" 9) Information Service !!  ", information_loop},
    {"10) Show Version & Error    ", version_error_show},
    {"11) Show input fH fV        ", input_frequency_watch},
    {"12) Read  EEPROM data       ", eeprom_cell_read},
    {"13) Write EEPROM data       ", eeprom_cell_write},
    {"14) Show all EEPROM data    ", eeprom_dump_all},
    {"15) Verify EEPROM vs FILE   ", eeprom_verify_file},
    {"16) Special Service         ", special_service_run},
};

// Menus go in by address, not as copies, so a cursor or item text changed through these pointers
// changes the very record its screen uses.
ProgramScreens bound() {
  ProgramScreens screens;
  // The service table comes first and the full one second; swapping them would give each menu the
  // other's entries.
  screens.main_menu = {SERVICE_MENU, FULL_MENU};
  // menuptr.usp's lines, in order.
  screens.cursor_menus = {&main_menu_full, &other_menu, &video_menu1, &non_vsr_menu,
                          &vsr_menu,       &intp_menu,  &eeprom_menu};
  // Also the third of the cursor menus above, so both pointers reach one record; video_menu2 is
  // not in that list.
  screens.video_menu1 = &video_menu1;
  screens.video_menu2 = &video_menu2;
  screens.batch = BATCH_OPERATIONS;
  return screens;
}

}  // namespace

// The first call builds the bindings and later calls return the same object, so the reference may
// be kept until the program exits.
const ProgramScreens& program_screens() {
  static const ProgramScreens screens = bound();
  return screens;
}
