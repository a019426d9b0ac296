// SPDX-License-Identifier: GPL-2.0-or-later
// Tells the technician which EEPROM bytes the link gave up on during an
// operation (how many, which addresses), so that the main menu's redraw
// does not wipe the evidence. Used by the image files and the EDID setting.
#pragma once

#include <bitset>
#include <string>

#include "link/eeprom.h"

// "100-109 2a0 37f": runs of addresses in three hexadecimal digits; after
// max_runs runs the rest is summed up as " ...".
std::string address_runs(const std::bitset<EEPROM_SIZE>& addresses, int max_runs = 16);

// Prints one line for the given-up reads and one for the given-up writes
// (each only when there are any); false when there was nothing to report.
bool give_up_report(const EepromFailures& failures);
