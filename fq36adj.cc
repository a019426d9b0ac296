// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "shell/program.h"
#include "video/special_adjust.h"
#include "video/video_menus.h"

int main(int argc, char** argv) {
  ProgramScreens screens;
  screens.cursor_menus[2] = &video_menu1;
  screens.video_menu1 = &video_menu1;
  screens.video_menu2 = &video_menu2;
  screens.main_menu.service[6] = special_adjust_menu;
  screens.main_menu.full[7] = special_adjust_menu;
  return program_main(argc, argv, screens);
}
