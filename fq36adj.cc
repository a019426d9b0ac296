// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// This file binds the screens to the shell; everything else lives in the
// subsystem folders.
#include "shell/program.h"

int main(int argc, char** argv) {
  ProgramScreens screens;
  return program_main(argc, argv, screens);
}
