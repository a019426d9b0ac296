// SPDX-License-Identifier: GPL-2.0-or-later
// The configuration file: the settings a bench keeps (the option table's
// bench rows) as "key = value" lines, so that a technician does not type
// --link and --device on every run. The command line wins over the user's
// file, which wins over the system's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/options.h"

// The files read when the command line names none, the user's first:
// $XDG_CONFIG_HOME/fq36adj/config (else ~/.config/fq36adj/config), then the
// system's fq36adj.conf under the install's configuration folder.
std::vector<std::string> config_file_paths(const std::optional<std::string>& xdg_config_home,
                                           const std::optional<std::string>& home);
// Where the system's file is: /etc/fq36adj.conf for an install in /usr.
std::string_view config_file_system_path();

// One file's text into line, as file name: blank lines and '#' comments
// skipped. False with "FILE:LINE: what is wrong".
bool config_text_read(std::string_view text, const std::string& name, CommandLine& line,
                      std::string& error);

// The settings of --config's file, or of the files found, into line unless
// --no-config; a missing file is skipped unless --config named it. False
// with a one-line error.
bool config_files_read(CommandLine& line, std::string& error);
