// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/state_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string state_file_path(const std::optional<std::string>& xdg_state_home,
                            const std::optional<std::string>& home, const std::string& file) {
  const std::string in_folder = "/fq36adj/" + file;
  if (xdg_state_home && xdg_state_home->rfind('/', 0) == 0) return *xdg_state_home + in_folder;
  if (home && !home->empty()) return *home + "/.local/state" + in_folder;
  return {};
}

bool make_parent_folders(const std::string& path, std::string& error) {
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
