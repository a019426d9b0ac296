// SPDX-License-Identifier: GPL-2.0-or-later
// One file, one role: the files a run reads and writes are looked at
// together before anything happens, and two options naming one file (by any
// name: links, "./" forms) are refused where a write would lose the other
// role's data (an image saved over the state, the link log appended to an
// image). The run's own files are kept for the screens, so that a typed
// image name cannot be one of them either.
#pragma once

#include <string>

#include "shell/options.h"

// Empty when every file has one role, else one line saying which clash.
// kept_state: the file the link keeps its monitor in, once it is known.
std::string file_roles_check(const CommandLine& line, const std::string& kept_state = {});

// Remembers the state file, the link log and the recording of this run.
void file_roles_keep(const CommandLine& line, const std::string& kept_state = {});
// The role name already has ("--sim-state=F", "the menus' menuptr.usp"),
// or empty.
std::string file_role_of(const std::string& name);
