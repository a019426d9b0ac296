// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/in_process.h"

#include "service/batch_operations.h"
#include "shell/program.h"

// Builds argv as pointers into the strings of args, so args must stay unchanged from that loop
// until program_main returns.
int program_in_process(std::vector<std::string> args) {
  args.insert(args.begin(), "fq36adj");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  ProgramScreens screens;
  screens.batch = BATCH_OPERATIONS;
  return program_main(static_cast<int>(argv.size()), argv.data(), screens);
}
