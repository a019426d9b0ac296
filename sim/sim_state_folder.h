// SPDX-License-Identifier: GPL-2.0-or-later
// Where this platform keeps the simulated monitor's state between runs:
// under $XDG_STATE_HOME or ~/.local/state on Linux (sim_kept_state_path),
// under %LOCALAPPDATA% on Windows.
#pragma once

#include <string>

// The kept state file, its own folders made where missing (the home or the
// application data folder above them never: that is the user's to make).
// Empty, with why in not_kept, when the state cannot be kept there.
std::string sim_kept_state_default(std::string& not_kept);
