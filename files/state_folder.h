// SPDX-License-Identifier: GPL-2.0-or-later
// The user's state folder, where the program keeps what outlives a run (the
// simulated monitor, the journal): $XDG_STATE_HOME/fq36adj, else
// ~/.local/state/fq36adj. A relative value of either variable is ignored, as
// the XDG rules say.
#pragma once

#include <optional>
#include <string>

// The file's path in the state folder; empty when neither variable helps.
std::string state_file_path(const std::optional<std::string>& xdg_state_home,
                            const std::optional<std::string>& home, const std::string& file);
// The folder that must be there for what is kept: the one XDG_STATE_HOME
// names is made as the XDG rules ask, but not the folders above it; under
// the home, the home.
std::string state_folder_base(const std::optional<std::string>& xdg_state_home,
                              const std::optional<std::string>& home);
// Creates the folders of path below base that are missing, private to the
// user (the state is nobody else's business), the last component excepted.
// base itself is the user's to make, never the program's: a home or a
// state folder that is not there is not created. Empty on success, else why
// nothing can be kept there.
std::string make_folders_below(const std::string& base, const std::string& path);
