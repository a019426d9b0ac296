// SPDX-License-Identifier: GPL-2.0-or-later
// A new, empty folder of the test's own in the system's temporary folder
// (/tmp, or %TEMP% on Windows), named from prefix; throws when none can be made.
#pragma once

#include <string>

std::string scratch_folder_make(const std::string& prefix);
