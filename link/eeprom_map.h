// SPDX-License-Identifier: GPL-2.0-or-later
// The EEPROM map in words: one table of the regions and the fields of their
// records, from which every byte's name is made ("NON-VSR V.SIZE"), for the
// comparisons, the dump with --fields and the journal's history.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// One field of a record: its first byte within the record, how many bytes
// it takes, and its name.
struct EepromField {
  uint8_t offset;
  uint8_t size;
  std::string_view name;
};

// A run of equal records: the first address, how many, how long each, the
// region's name (a record number follows it when there are several; number
// is where counting starts) and the fields of one record.
struct EepromRegion {
  uint16_t first;
  uint8_t records;
  uint8_t record_size;
  std::string_view name;
  std::span<const EepromField> fields;
  uint8_t number = 0;
};

std::span<const EepromRegion> eeprom_map();

// The byte's field: "NON-VSR V.SIZE", "VSR ROW 1 FH COUNT (high)",
// "EDID SERIAL NUMBER (byte 2)"; empty for a byte no region names.
std::string eeprom_field_name(uint16_t address);
