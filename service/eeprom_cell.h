// Direct access to the monitor's EEPROM from the full main menu: read one
// byte, write one byte, and show all 896 bytes a page of 256 at a time.
#pragma once

#include <cstdint>
#include <optional>

// The number "%x" takes from a typed line: blanks skipped, an optional 0x,
// hexadecimal digits (saturating at 0xFFFFFFFF); nothing when there are none.
std::optional<uint32_t> typed_hex(const char* line);

void eeprom_cell_read();
void eeprom_cell_write();
void eeprom_dump_all();
