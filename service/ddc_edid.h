// The DDC EDID data setting of the service menu: the ID serial number, week
// and year of manufacture in the EDID block at 0x300, and its checksum.
#pragma once

#include <cstdint>
#include <optional>

inline constexpr uint16_t EDID_BLOCK_ADDRESS = 0x300;
inline constexpr uint16_t EDID_YEAR_OFFSET = 1990;

// The number "%ld" takes from a typed line: blanks skipped, an optional
// sign, decimal digits; kept modulo 2^32, since only its low bits are
// stored. Nothing when the line does not start with a number.
std::optional<uint32_t> typed_decimal(const char* line);

void ddc_edid_setting();
