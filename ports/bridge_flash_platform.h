// SPDX-License-Identifier: GPL-2.0-or-later
// What --flash-bridge asks of the platform: where the program is, whether a
// path is a regular file, and running avrdude.
#pragma once

#include <string>
#include <vector>

// The characters that separate a path's parts.
extern const char* const BRIDGE_FLASH_SEPARATORS;
// The running program's own path; empty when unknown.
std::string bridge_flash_program_path();
bool bridge_flash_regular_file(const std::string& path);
// Runs args[0] (found on PATH) with args and waits: its exit status, or -1
// with errno set (ENOENT: not installed) when it could not be run.
int bridge_flash_run(const std::vector<std::string>& args);
