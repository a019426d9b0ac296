// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/eeprom_map.h"

#include <array>

#include "link/eeprom.h"

namespace {

// Gives the name of what is stored at an EEPROM address. Small tables list the fields of one
// record by offset, size and name, and MAP places them at their addresses, repeated as often as
// the region has records. The order and bounds that the lookup relies on are checked while
// compiling. eeprom_field_name finds the region, then the record, then the field, and joins their
// names; bytes that no field covers have an empty name.
constexpr auto VSR_ROW = std::to_array<EepromField>({
    {0, 2, "FH COUNT"},
    {2, 2, "FV COUNT"},
    {4, 1, "H.SIZE bits 9-8"},
    {5, 1, "H.SIZE"},
    {7, 1, "H.DRIVE +B"},
    {8, 1, "H.DRIVE DUTY"},
    {9, 1, "V.PCC"},
    {10, 1, "V.PCC CORNER"},
});
// The field has no name of its own, so a marker is shown by its region's name and number alone.
constexpr auto MARKER = std::to_array<EepromField>({{0, 2, ""}});
constexpr auto LARGEST_SUBCONT = std::to_array<EepromField>({{0, 1, "LARGEST SUBCONT"}});
constexpr auto SUBCONT = std::to_array<EepromField>({
    {0, 1, "R SUBCONT"},
    {1, 1, "G SUBCONT"},
    {2, 1, "B SUBCONT"},
});
constexpr auto LIGHT = std::to_array<EepromField>({
    {0x0, 1, "R LOW LIGHT"},
    {0x1, 1, "G LOW LIGHT"},
    {0x2, 1, "B LOW LIGHT"},
    {0x6, 1, "BRIGHTNESS (normal)"},
    {0x8, 1, "BRIGHTNESS (highest level)"},
    {0xA, 1, "VIDEO LEVEL RATIO"},
    {0xB, 1, "LOW-LIGHT2 R"},
    {0xC, 1, "LOW-LIGHT2 G"},
    {0xD, 1, "LOW-LIGHT2 B"},
});
constexpr auto ABL = std::to_array<EepromField>({{0, 1, "ABL"}});
constexpr auto NON_VSR = std::to_array<EepromField>({
    {0x0, 1, "NON-VSR H.POSITION"},
    {0x2, 1, "NON-VSR EHT"},
    {0x3, 1, "NON-VSR V.SIZE"},
    {0x4, 1, "NON-VSR V.POSITION"},
    {0x5, 1, "NON-VSR TRAPEZOID"},
    {0x6, 1, "NON-VSR PARALLELOGRAM"},
    {0x8, 1, "OSD CONTRAST"},
    {0x9, 1, "NON-VSR V.PCC BALANCE"},
    {0xA, 1, "RE-BLK (bits 3-0), PEDESTAL CLAMP (bit 4)"},
});
// A preset record as the monitor's store command keeps it: the counts, then
// the eight geometry values, H.SIZE first.
constexpr auto PRESET = std::to_array<EepromField>({
    {0, 2, "FH COUNT"},
    {2, 2, "FV COUNT"},
    {4, 2, "H.SIZE"},
    {6, 1, "H.POSITION"},
    {7, 1, "V.SIZE"},
    {8, 1, "V.POSITION"},
    {9, 1, "V.PCC"},
    {10, 1, "V.PCC BALANCE"},
    {11, 1, "TRAPEZOID"},
    {12, 1, "PARALLELOGRAM"},
});
constexpr auto EDID = std::to_array<EepromField>({
    {0x00, 8, "HEADER"},
    {0x08, 2, "MANUFACTURER"},
    {0x0A, 2, "PRODUCT CODE"},
    {0x0C, 4, "SERIAL NUMBER"},
    {0x10, 1, "WEEK"},
    {0x11, 1, "YEAR"},
    {0x12, 1, "VERSION"},
    {0x13, 1, "REVISION"},
    {0x14, 5, "BASIC PARAMETERS"},
    {0x19, 10, "CHROMATICITY"},
    {0x23, 3, "ESTABLISHED TIMINGS"},
    {0x26, 16, "STANDARD TIMINGS"},
    {0x36, 18, "DESCRIPTOR 1"},
    {0x48, 18, "DESCRIPTOR 2"},
    {0x5A, 18, "DESCRIPTOR 3"},
    {0x6C, 18, "DESCRIPTOR 4"},
    {0x7E, 1, "EXTENSIONS"},
    {0x7F, 1, "CHECKSUM"},
});

// Regions must stay in address order, because the lookup stops at the first one that starts beyond
// the address. Both kinds of preset share one field table of 13 bytes, which leaves the last bytes
// of their 16-byte and 15-byte records unnamed. The final 8 makes the user presets count from 8.
constexpr auto MAP = std::to_array<EepromRegion>({
    {0x000, 4, 13, "VSR ROW", VSR_ROW},
    {0x039, 4, 2, "USER PRESET MARKER", MARKER},
    {0x070, 1, 1, "", LARGEST_SUBCONT},
    {0x071, 5, 3, "COLOUR TEMP", SUBCONT},
    {0x080, 1, 14, "", LIGHT},
    {0x090, 4, 1, "COLOUR TEMP", ABL},
    {0x09E, 1, 11, "", NON_VSR},
    {0x100, 8, 16, "FACTORY PRESET", PRESET},
    {0x1C0, 13, 15, "USER PRESET", PRESET, 8},
    {0x300, 1, 128, "EDID", EDID},
});

// `end` is the first address after the previous region, so a region that overlaps it or comes out
// of order fails the check. The VSR rows end at 4 * 13 = 0x34, below the markers at 0x039.
constexpr bool map_in_order() {
  uint16_t end = 0;
  for (const EepromRegion& region : MAP) {
    if (region.first < end) return false;
    end = static_cast<uint16_t>(region.first + region.records * region.record_size);
    for (const EepromField& field : region.fields) {
      if (field.offset + field.size > region.record_size) return false;
    }
  }
  return end <= EEPROM_SIZE;
}
static_assert(map_in_order(), "regions in address order, fields inside their records");

// Which byte of a field of several: a word's high or low byte, else its number.
std::string part_of(const EepromField& field, int byte) {
  if (field.size == 1) return "";
  if (field.size == 2) return byte == 0 ? " (high)" : " (low)";
  return " (byte " + std::to_string(byte) + ")";
}

}  // namespace

// The span refers to the constant table itself, so it stays valid for the whole program.
std::span<const EepromRegion> eeprom_map() { return MAP; }

// For 0x1D3 the offset into the user presets is 19, which is record 1 and byte 4 of it, giving
// "USER PRESET 9 H.SIZE (high)".
std::string eeprom_field_name(uint16_t address) {
  for (const EepromRegion& region : MAP) {
    if (address < region.first) break;
    const int offset = address - region.first;
    const int record = offset / region.record_size;
    // The address lies past this region's last record, in a gap or in a later region.
    if (record >= region.records) continue;
    const int within = offset % region.record_size;
    for (const EepromField& field : region.fields) {
      if (within < field.offset || within >= field.offset + field.size) continue;
      std::string name(region.name);
      // Only regions with several records carry a number.
      if (region.records > 1) name += " " + std::to_string(region.number + record);
      // The space is left out when the region has no name, so that the result doesn't start with
      // one.
      if (!field.name.empty()) name += (name.empty() ? "" : " ") + std::string(field.name);
      return name + part_of(field, within - field.offset);
    }
  }
  return "";
}
