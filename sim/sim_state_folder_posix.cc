// SPDX-License-Identifier: GPL-2.0-or-later
// The kept state under the XDG state folder or the home, the POSIX way.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/environment.h"
#include "sim/sim_backend.h"
#include "sim/sim_state_folder.h"

namespace {

// Creates the folders of path below base that are missing, private to the
// user (the state is nobody else's business), the last component excepted.
// base itself is the user's to make, never the program's: a home or a
// state folder that is not there is not created. Empty on success, else why
// the state cannot be kept there.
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
  if (access(folder.c_str(), W_OK) != 0) return folder + " is not writable";
  return {};
}

// The folder that must be there for the kept state: the one XDG_STATE_HOME
// names is made as the XDG rules ask, but not the folders above it; under
// the home, the home. A relative value of either is ignored, as the XDG
// rules say.
std::string kept_state_base(const std::optional<std::string>& xdg_state_home,
                            const std::optional<std::string>& home) {
  if (xdg_state_home && xdg_state_home->rfind('/', 0) == 0) {
    const std::string& xdg = *xdg_state_home;
    const size_t slash = xdg.find_last_not_of('/') == std::string::npos
                             ? 0
                             : xdg.rfind('/', xdg.find_last_not_of('/'));
    return slash == 0 ? "/" : xdg.substr(0, slash);
  }
  if (home && home->rfind('/', 0) == 0) return *home;
  return {};
}

}  // namespace

std::string sim_kept_state_default(std::string& not_kept) {
  const auto home = platform_getenv("HOME");
  const auto xdg = platform_getenv("XDG_STATE_HOME");
  const std::string path = sim_kept_state_path(xdg, home);
  not_kept = path.empty() ? "HOME is not set to a folder"
                          : make_folders_below(kept_state_base(xdg, home), path);
  return not_kept.empty() ? path : std::string();
}
