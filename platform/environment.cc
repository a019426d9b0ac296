// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/environment.h"

#include <cstdlib>

// A variable set to nothing gives an empty string, not nullopt.
std::optional<std::string> platform_getenv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}
