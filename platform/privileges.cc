// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/privileges.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

std::optional<unsigned long> parse_id(const char* text) {
  if (!text || !*text) return std::nullopt;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
  }
  errno = 0;
  unsigned long id = std::strtoul(text, nullptr, 10);
  if (errno != 0 || id > 0xFFFFFFFEul) return std::nullopt;
  return id;
}

}  // namespace

bool privileges_drop(Sys& sys, std::string& error) {
  if (sys.geteuid() != 0) return true;
  uid_t uid = sys.getuid();
  gid_t gid = sys.getgid();
  // sudo names the invoking user. Only trusted when the real user is root:
  // under a set-user-ID binary the caller could write any id there.
  if (uid == 0 && sys.getenv("SUDO_UID")) {
    std::optional<unsigned long> sudo_uid = parse_id(sys.getenv("SUDO_UID"));
    std::optional<unsigned long> sudo_gid = parse_id(sys.getenv("SUDO_GID"));
    if (!sudo_uid || !sudo_gid) {
      error = "cannot tell whom to give root up to (SUDO_UID and SUDO_GID must be numbers)";
      return false;
    }
    uid = static_cast<uid_t>(*sudo_uid);
    gid = static_cast<gid_t>(*sudo_gid);
  }
  if (uid == 0) return true;  // started by root itself: nobody to become
  // Groups first, then the group, then the user: after setresuid nothing else may change.
  if (sys.setgroups(sys.user_groups(uid, gid)) != 0 || sys.setresgid(gid) != 0 ||
      sys.setresuid(uid) != 0) {
    error = std::string("cannot give up root privileges: ") + std::strerror(errno);
    return false;
  }
  if (sys.geteuid() != uid || sys.getuid() != uid || sys.getegid() != gid) {
    error = "cannot give up root privileges: still running as root";
    return false;
  }
  return true;
}
