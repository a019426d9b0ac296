// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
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
  return program_main(argc, argv, screens);
}
