// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: the PC type from ADJPC (with its countdown), the command line or
// the prompt; the chassis check and its refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/pc_type.h"

inline constexpr uint16_t CHASSIS_ID = 12;

// One decimal number from the typed line, as "%d" reads it: white space
// (newlines included) skipped, an optional sign, then digits, saturated to 16
// bits. The character that ends the number is consumed; the caller drops the
// rest of its line. -1 when no number is there; end of input before anything
// but white space ends the program as every other wait does.
int16_t read_typed_number();

// Settles the PC type for the menus: ADJPC's proposal when its countdown
// runs out, else the command line's type, else the prompt's answer (asked
// again until it is 1, 2 or 3). The type is settled (pc_type_settle) and
// returned.
PcType pc_type_select(std::optional<PcType> command_line);
// True for an FQ36 chassis. never_answered, when given, tells whether the
// link gave up on the check: no monitor answered at all.
bool chassis_check(bool* never_answered = nullptr);
// Prints the refusal and waits for Enter (or end of input). When no monitor
// answered at all, one more line says what to suspect first: on the screen
// on a terminal, on standard error otherwise (the screen's bytes stay as they are).
void chassis_refuse(bool never_answered = false);

inline constexpr const char* SILENT_MONITOR_HINT =
    "No answer at all: check the cable, port and PC type; fq36adj --probe tests them";
