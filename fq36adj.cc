// SPDX-License-Identifier: GPL-2.0-or-later
// fq36adj: alignment and service of FQ36-chassis CRT monitors.
// The program entry hands the shell its screens; everything else lives in
// the subsystem folders.
#include "bindings/program_screens.h"

int main(int argc, char** argv) { return program_main(argc, argv, program_screens()); }
