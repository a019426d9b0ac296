// SPDX-License-Identifier: GPL-2.0-or-later
// A new, empty folder of the test's own in the system's temporary folder
// (/tmp, or %TEMP% on Windows), named from prefix; throws when none can be made.
#pragma once

#include <string>

std::string scratch_folder_make(const std::string& prefix);
// Points the programs this process runs at folder for their kept state
// (XDG_STATE_HOME, or %LOCALAPPDATA% on Windows), away from the user's.
void scratch_state_home_point(const std::string& folder);
