// SPDX-License-Identifier: GPL-2.0-or-later
// Where this platform keeps the simulated monitor's state between runs, and
// making its folder: ~/.local/state/fq36adj/ on Linux (sim_kept_state_path),
// %LOCALAPPDATA%\fq36adj\ on Windows.
#pragma once

#include <string>

// The kept state file; empty when the environment names no place for it.
std::string sim_kept_state_default();
// Creates the folders of path that are missing, private to the user (the
// state is nobody else's business), the last component excepted.
bool sim_state_folders_make(const std::string& path, std::string& error);
