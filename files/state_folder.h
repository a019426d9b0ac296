// SPDX-License-Identifier: GPL-2.0-or-later
// The user's state folder, where the program keeps what outlives a run (the
// simulated monitor, the journal): $XDG_STATE_HOME/fq36adj, else
// ~/.local/state/fq36adj.
#pragma once

#include <optional>
#include <string>

// The file's path in the state folder (a relative XDG_STATE_HOME counts as
// unset); empty when neither variable helps.
std::string state_file_path(const std::optional<std::string>& xdg_state_home,
                            const std::optional<std::string>& home, const std::string& file);
// Creates the folders of path that are missing, private to the user (the
// state is nobody else's business), the last component excepted.
bool make_parent_folders(const std::string& path, std::string& error);
