// SPDX-License-Identifier: GPL-2.0-or-later
#include <pwd.h>
#include <unistd.h>

#include "platform/environment.h"
#include "platform/identity.h"

// An empty USER counts as unset. The account name comes next, and the bare numeric user ID stands
// in when no account entry exists.
std::string platform_user_name() {
  if (const auto user = platform_getenv("USER"); user && !user->empty()) return *user;
  const passwd* entry = getpwuid(getuid());
  return entry ? entry->pw_name : std::to_string(getuid());
}

std::string platform_host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}
