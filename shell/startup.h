// Start-up: the PC type from ADJPC (with its countdown), the argument or the
// prompt; the port profile; the chassis check and its refusal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

inline constexpr uint16_t CHASSIS_ID = 12;

// The command-line PC type as a plain text-to-integer conversion reads it:
// leading white space, an optional sign, leading digits; 0 when there are
// none. Saturated to 16 bits, so a huge number never wraps into 1..3.
int16_t leading_decimal(const char* text);

// One decimal number from the typed line, as "%d" reads it: white space
// (newlines included) skipped, an optional sign, then digits, saturated to 16
// bits. The character that ends the number is consumed; the caller drops the
// rest of its line. -1 when no number is there; end of input before anything
// but white space ends the program as every other wait does.
int16_t read_typed_number();

// The 0-based type an ADJPC value names (PC98, DOSV, DOSV1, DOSV2, compared
// whole and case-sensitively); nothing for any other value, which the
// countdown proposes as COM1.
std::optional<int16_t> adjpc_named_type(const std::string& value);

// pc_type holds the command-line number (1..3 numbering) on entry and the
// 0-based type on return; the link's port profile is filled.
void pc_type_select();
// True for an FQ36 chassis. never_answered, when given, tells whether the
// link gave up on the check: no monitor answered at all.
bool chassis_check(bool* never_answered = nullptr);
// Prints the refusal and waits for Enter (or end of input). When no monitor
// answered at all, one more line says what to suspect first: on the screen
// on a terminal, on standard error otherwise (the screen's bytes stay as they are).
void chassis_refuse(bool never_answered = false);

inline constexpr const char* SILENT_MONITOR_HINT =
    "No answer at all: check the cable, port and PC type; fq36adj --probe tests them";
