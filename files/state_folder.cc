// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/state_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Works out where a state file belongs and makes the folders leading to it. The path and the base
// are chosen by the same tests in the same order, so the base is a leading part of the path, and
// make_folders_below counts on that.
std::string state_file_path(const std::optional<std::string>& xdg_state_home,
                            const std::optional<std::string>& home, const std::string& file) {
  const std::string in_folder = "/fq36adj/" + file;
  if (xdg_state_home && xdg_state_home->rfind('/', 0) == 0) return *xdg_state_home + in_folder;
  if (home && home->rfind('/', 0) == 0) return *home + "/.local/state" + in_folder;
  return {};
}

std::string state_folder_base(const std::optional<std::string>& xdg_state_home,
                              const std::optional<std::string>& home) {
  if (xdg_state_home && xdg_state_home->rfind('/', 0) == 0) {
    const std::string& xdg = *xdg_state_home;
    // Trailing slashes are passed over before the last component is cut: "/a/state/" gives 2 and
    // so "/a", while "/state" gives 0 and so "/".
    const size_t slash = xdg.find_last_not_of('/') == std::string::npos
                             ? 0
                             : xdg.rfind('/', xdg.find_last_not_of('/'));
    return slash == 0 ? "/" : xdg.substr(0, slash);
  }
  if (home && home->rfind('/', 0) == 0) return *home;
  return {};
}

std::string make_folders_below(const std::string& base, const std::string& path) {
  struct stat info {};
  if (stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return base + " is not a folder";
  for (size_t slash = path.find('/', base.size() + 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      return "cannot make the state folder " + folder + ": " + std::strerror(errno);
    }
  }
  const std::string folder = path.substr(0, path.rfind('/'));
  // A folder that was already there passes the loop whatever its permissions, so writing is tested
  // separately.
  if (access(folder.c_str(), W_OK) != 0) return folder + " is not writable";
  return {};
}
