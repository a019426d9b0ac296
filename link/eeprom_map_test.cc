// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/eeprom_map.h"

#include <gtest/gtest.h>

#include "link/eeprom.h"

namespace {

// Checks the map that turns an EEPROM address into a field name. A table pairs addresses with
// expected names, an empty name marking a byte that belongs to no region, and a second test walks
// the regions themselves to check that they fit the EEPROM.
struct NameCase {
  uint16_t address;
  const char* name;
};

// The regions' edges, a byte inside a record of each, and the gaps between.
const NameCase NAME_CASES[] = {
    {0x000, "VSR ROW 0 FH COUNT (high)"},
    {0x001, "VSR ROW 0 FH COUNT (low)"},
    {0x006, ""},  // not written by any screen
    {0x011, "VSR ROW 1 H.SIZE bits 9-8"},
    {0x012, "VSR ROW 1 H.SIZE"},
    {0x031, "VSR ROW 3 V.PCC CORNER"},
    {0x033, ""},
    {0x034, ""},
    {0x039, "USER PRESET MARKER 0 (high)"},
    {0x040, "USER PRESET MARKER 3 (low)"},
    {0x070, "LARGEST SUBCONT"},
    {0x071, "COLOUR TEMP 0 R SUBCONT"},
    {0x07F, "COLOUR TEMP 4 B SUBCONT"},
    {0x081, "G LOW LIGHT"},
    {0x086, "BRIGHTNESS (normal)"},
    {0x08A, "VIDEO LEVEL RATIO"},
    {0x08D, "LOW-LIGHT2 B"},
    {0x093, "COLOUR TEMP 3 ABL"},
    {0x09E, "NON-VSR H.POSITION"},
    {0x0A0, "NON-VSR EHT"},
    {0x0A1, "NON-VSR V.SIZE"},
    {0x0A6, "OSD CONTRAST"},
    {0x0A8, "RE-BLK (bits 3-0), PEDESTAL CLAMP (bit 4)"},
    {0x0A9, ""},
    {0x100, "FACTORY PRESET 0 FH COUNT (high)"},
    {0x127, "FACTORY PRESET 2 V.SIZE"},
    {0x10D, ""},
    {0x1C0, "USER PRESET 8 FH COUNT (high)"},
    {0x280, "USER PRESET 20 PARALLELOGRAM"},
    {0x283, ""},
    {0x30C, "EDID SERIAL NUMBER (byte 0)"},
    {0x311, "EDID YEAR"},
    {0x37F, "EDID CHECKSUM"},
};

}  // namespace

TEST(EepromMap, NamesEachByteByItsRegionRecordAndField) {
  for (const NameCase& c : NAME_CASES) {
    // The failure message gives the address in hexadecimal, as the table does.
    EXPECT_EQ(eeprom_field_name(c.address), c.name) << std::hex << c.address;
  }
}

TEST(EepromMap, RegionsStayInsideTheEeprom) {
  for (const EepromRegion& region : eeprom_map()) {
    // The sum is one past the region's last byte, so a region ending exactly at the end of the
    // EEPROM passes. It is computed as int and cannot wrap at 16 bits.
    EXPECT_LE(region.first + region.records * region.record_size, EEPROM_SIZE) << region.name;
  }
  // The first address past the end must have no name.
  EXPECT_EQ(eeprom_field_name(EEPROM_SIZE), "");
}
