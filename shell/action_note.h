// SPDX-License-Identifier: GPL-2.0-or-later
// The one line that tells a technician on a terminal what an action did (a
// store, save, load, verify, clear, EDID or raw EEPROM write), in the status
// row beside the DOS screen. Nothing on a pipe: the screens' bytes stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "link/eeprom.h"

// "stored 7 values in the EEPROM"; with writes given up in the store
// "stored 5 of 7 values in the EEPROM; the link gave up on 2 bytes".
std::string stored_note(std::string_view where, int values, const EepromFailures& given_up);
// A file error as a technician reads it: "no such file", "permission denied".
std::string system_reason(int error_number);
// On a terminal: shows text in the status row and waits for a key, so that a
// message the next screen would wipe at once can be read. Nothing on a pipe.
void action_note_wait(const std::string& text);
// Shows text in the status row.
void action_note(const std::string& text);
// Adds "; the link gave up on N bytes" for the given-up reads and writes, if any.
std::string with_give_ups(std::string text, const EepromFailures& failures);
