// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "sim/sim_backend.h"
#include "sim/sim_state_folder.h"
#include "terminal/console.h"

std::string sim_kept_state_default() {
  return sim_kept_state_path(platform_getenv("XDG_STATE_HOME"), platform_getenv("HOME"));
}

bool sim_state_folders_make(const std::string& path, std::string& error) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make the state folder " + folder + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
