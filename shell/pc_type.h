// SPDX-License-Identifier: GPL-2.0-or-later
// The kind of PC the monitor hangs on, as one type: read from the command
// line, ADJPC or the prompt in one place, and applied once to the link's
// port profile and the console's highlight.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/link.h"

enum class PcType : uint8_t { pc9801, com1, com2 };

// The type a PCTYPE text names: exactly "1", "2" or "3" (the prompt's
// numbering); nothing for any other text.
std::optional<PcType> pc_type_parse(std::string_view text);
// The type a typed number names (1..3); nothing for any other number.
std::optional<PcType> pc_type_numbered(long number);
// The one line every refusal of a PC type gives, text being what was given.
std::string pc_type_refusal(std::string_view text);

// Its number on the command line ('1'..'3') and its name in messages.
char pc_type_number(PcType type);
std::string_view pc_type_name(PcType type);

// The type an ADJPC value names (PC98, DOSV, DOSV1, DOSV2, compared whole and
// case-sensitively); nothing for any other value.
std::optional<PcType> pc_type_of_adjpc(const std::string& value);

// The type for a run nobody watches (batch mode): --pc-type, else PCTYPE,
// else ADJPC, which must then name one (no countdown would show a guess);
// nothing, with a one-line message, when none of them does.
std::optional<PcType> pc_type_unattended(std::optional<PcType> option,
                                         std::optional<PcType> argument, std::string& error);

const PortProfile& port_profile_for(PcType type);

// Settles the type for the session: the link's port profile and the
// console's highlight. pc_type_settled reads the type back from the running
// link's profile.
void pc_type_settle(PcType type);
PcType pc_type_settled();
