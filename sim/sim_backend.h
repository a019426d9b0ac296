// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated monitor as a link backend: it starts from its state file (the
// factory default without one) and saves its state there at the finish.
// Without --sim-state the file is the one kept in the user's state folder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ports/link_backend.h"

std::unique_ptr<LinkBackend> sim_backend_open(const LinkOptions& options, std::string& error);

// Where the monitor's state is kept between runs: $XDG_STATE_HOME/fq36adj/
// monitor.json, else ~/.local/state/fq36adj/monitor.json (a relative
// XDG_STATE_HOME counts as unset); empty when neither variable helps.
std::string sim_kept_state_path(const std::optional<std::string>& xdg_state_home,
                                const std::optional<std::string>& home);
