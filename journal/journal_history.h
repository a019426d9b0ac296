// SPDX-License-Identifier: GPL-2.0-or-later
// The journal read back for the technician: the monitors it knows, or one
// monitor's sessions and writes with each EEPROM byte's field, as text or JSON.
#pragma once

#include <string>

#include "journal/journal.h"

// Every monitor (monitor empty) or the one named (its id, an identity or
// its serial number). False with a one-line error.
bool journal_history(Journal& journal, const std::string& monitor, bool json, std::string& out,
                     std::string& error);
