// SPDX-License-Identifier: GPL-2.0-or-later
// The process's environment, read in one place.
#pragma once

#include <optional>
#include <string>

// Environment lookup (absent gives nullopt).
std::optional<std::string> platform_getenv(const char* name);
