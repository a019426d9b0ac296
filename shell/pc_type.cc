// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/pc_type.h"

#include <array>
#include <cstddef>

#include "console/screen.h"
#include "platform/environment.h"

namespace {

// Ties each PC type to its number, name, highlight and port profile, and chooses or applies one.
// The enumerator's value is the index into both PC_TYPES and PORT_PROFILES, so going from a type
// is plain indexing, while texts and numbers are checked first and give nothing when no row fits.
// pc_type_settle hands the choice to the link and the screen; no copy is kept here, so
// pc_type_settled works it out from the link's ports.
struct PcTypeRow {
  PcType type;
  char number;  // on the command line and at the prompt
  std::string_view name;
  Highlight highlight;
};

// In PcType order, which is also the order of the link's PORT_PROFILES.
constexpr std::array<PcTypeRow, 3> PC_TYPES = {{
    {PcType::pc9801, '1', "PC-9801", Highlight::underline},
    {PcType::com1, '2', "COM1", Highlight::blink},
    {PcType::com2, '3', "COM2", Highlight::blink},
}};
// row_of and port_profile_for index without a bounds check, so a row added or moved on one side
// alone must fail the build.
static_assert(PC_TYPES.size() == PORT_PROFILES.size());
static_assert(PC_TYPES[0].type == PcType::pc9801 && PC_TYPES[1].type == PcType::com1 &&
              PC_TYPES[2].type == PcType::com2);

struct AdjpcRow {
  std::string_view value;
  PcType type;
};

constexpr std::array<AdjpcRow, 4> ADJPC_TYPES = {{
    {"PC98", PcType::pc9801},
    {"DOSV", PcType::com1},
    {"DOSV1", PcType::com1},
    {"DOSV2", PcType::com2},
}};

const PcTypeRow& row_of(PcType type) { return PC_TYPES[static_cast<size_t>(type)]; }

}  // namespace

std::optional<PcType> pc_type_parse(std::string_view text) {
  for (const PcTypeRow& row : PC_TYPES) {
    // The size is tested first, so an empty text is never indexed and "12" is not taken for 1.
    if (text.size() == 1 && text[0] == row.number) return row.type;
  }
  return std::nullopt;
}

std::optional<PcType> pc_type_numbered(long number) {
  // Checked before the cast, since 0 would otherwise become a huge index; 3 passes and picks index
  // 2.
  if (number < 1 || number > static_cast<long>(PC_TYPES.size())) return std::nullopt;
  return PC_TYPES[static_cast<size_t>(number - 1)].type;
}

std::string pc_type_refusal(std::string_view text) {
  return "the PC type is 1 (NEC PC-9801), 2 (IBM PC, COM1) or 3 (IBM PC, COM2), not '" +
         std::string(text) + "'";
}

char pc_type_number(PcType type) { return row_of(type).number; }

std::string_view pc_type_name(PcType type) { return row_of(type).name; }

std::optional<PcType> pc_type_of_adjpc(const std::string& value) {
  for (const AdjpcRow& row : ADJPC_TYPES) {
    if (value == row.value) return row.type;
  }
  return std::nullopt;
}

std::optional<PcType> pc_type_unattended(std::optional<PcType> option,
                                         std::optional<PcType> argument, std::string& error) {
  if (option) return option;
  if (argument) return argument;
  // A variable that is set but names no type ends in its own error, which quotes the value, not in
  // the general message below.
  if (const auto adjpc = platform_getenv("ADJPC")) {
    if (const auto type = pc_type_of_adjpc(*adjpc)) return type;
    // The menus would propose COM1 and let the technician stop it; here
    // nobody would see the guess.
    error =
        "ADJPC=" + *adjpc + " names no PC type (PC98, DOSV, DOSV1 or DOSV2): give --pc-type=1|2|3";
    return std::nullopt;
  }
  error = "no PC type: give --pc-type=1|2|3, the PCTYPE argument or ADJPC";
  return std::nullopt;
}

const PortProfile& port_profile_for(PcType type) {
  return PORT_PROFILES[static_cast<size_t>(type)];
}

void pc_type_settle(PcType type) {
  link_set_profile(port_profile_for(type));
  screen_highlight_use(row_of(type).highlight);
}

// The running link's profile says it: a fresh link speaks COM1.
PcType pc_type_settled() {
  const PortProfile& profile = link_profile();
  for (const PcTypeRow& row : PC_TYPES) {
    const PortProfile& own = port_profile_for(row.type);
    if (own.status_port == profile.status_port && own.control_port == profile.control_port) {
      return row.type;
    }
  }
  // Reached when the link's pair of ports belongs to no row.
  return PcType::com1;
}
