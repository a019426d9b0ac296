// SPDX-License-Identifier: GPL-2.0-or-later
// Who runs the program and on which machine, for the journal's records.
#pragma once

#include <string>

// The user's login name ($USER, else the system's account name).
std::string platform_user_name();
// The machine's name; empty when unknown.
std::string platform_host_name();
