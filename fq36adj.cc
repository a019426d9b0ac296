// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "service/information.h"
#include "service/input_frequency_watch.h"
#include "service/special_service.h"
#include "service/version_error.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  ProgramScreens screens;

  // Service and diagnostics.
  screens.main_menu.service[7] = information_loop;
  screens.main_menu.service[8] = version_error_show;
  screens.main_menu.full[8] = information_loop;
  screens.main_menu.full[9] = version_error_show;
  screens.main_menu.full[10] = input_frequency_watch;
  screens.main_menu.full[15] = special_service_run;

  return program_main(argc, argv, screens);
}
