// SPDX-License-Identifier: GPL-2.0-or-later
// Giving up root: after the ioport link has its port access, the program goes
// on as the user who started it (through sudo or a set-user-ID binary), so
// that no file it creates belongs to root.
#pragma once

#include <string>

#include "platform/sys.h"

// True when nothing needs giving up or root was given up for good; false
// with a one-line message otherwise (the program must then stop).
bool privileges_drop(Sys& sys, std::string& error);
