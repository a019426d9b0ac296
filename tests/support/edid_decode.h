// SPDX-License-Identifier: GPL-2.0-or-later
// edid-decode as an independent reader of the EDID block that the screens and
// batch mode leave in the simulated monitor.
#pragma once

#include <string>

#include "sim/sim_state.h"

// Why a test skips its check where edid-decode is missing.
inline constexpr const char* EDID_DECODE_MISSING =
    "edid-decode is not installed (Debian package edid-decode): the independent check of the "
    "EDID block is skipped";

bool have_edid_decode();
// What edid-decode prints for the monitor's 128-byte EDID block.
std::string edid_decode(const SimState& state);
