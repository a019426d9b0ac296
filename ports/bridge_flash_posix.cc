// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include "platform/sys.h"
#include "ports/bridge_flash_platform.h"

// Answers the flasher's questions on POSIX: the program's path and running avrdude go through
// platform_sys(), while the file check calls stat, which follows symbolic links.
const char* const BRIDGE_FLASH_SEPARATORS = "/";

std::string bridge_flash_program_path() { return platform_sys().program_path(); }

bool bridge_flash_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int bridge_flash_run(const std::vector<std::string>& args) {
  return platform_sys().run_program(args);
}
