// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's 896-byte EEPROM by address and mask, on top of the page
// commands, and the accessors of the 13-byte VSR timing rows.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

inline constexpr uint16_t EEPROM_SIZE = 0x380;

enum VsrField : int16_t {
  VSR_FH_COUNT = 0,
  VSR_FV_COUNT = 1,
  VSR_H_DRIVE_B = 2,
  VSR_H_DRIVE_DUTY = 3,
  VSR_H_SIZE = 4,
  VSR_V_PCC = 5,
  VSR_V_PCC_CORNER = 6,
};

uint16_t eeprom_read(uint16_t address, uint16_t mask);
void eeprom_write(uint16_t address, uint16_t mask, uint16_t value);
void eeprom_write_byte(uint16_t address, uint16_t value);
// One byte of a transfer: its address (below EEPROM_SIZE), the value written
// or read, and whether it was.
struct EepromByte {
  uint16_t address = 0;
  uint8_t value = 0;
  bool done = false;
};
// The bytes in order, each as eeprom_read(address, 0x00FF) or eeprom_write_byte
// would (one given up is recorded in eeprom_failures()), until one is given up
// or `proceed`, asked with the number done, says stop. Where the backend runs
// exchanges itself they go out in runs (proceed is asked before each), and a
// byte transferred past one given up is done all the same. Returns how many
// from the first are done.
size_t eeprom_read_bytes(std::span<EepromByte> bytes, const std::function<bool(size_t)>& proceed);
size_t eeprom_write_bytes(std::span<EepromByte> bytes, const std::function<bool(size_t)>& proceed);

uint16_t preset_read(int16_t row, int16_t offset, uint16_t mask);
// One VsrField of a row, H.SIZE with its bits 9-8 (0 for another field).
uint16_t preset_read_field(int16_t row, int16_t field);
void preset_write(int16_t row, int16_t field, uint16_t value);

// Page commands for an address; 0 when the address lies outside the EEPROM.
uint16_t eeprom_read_command(uint16_t address);
uint16_t eeprom_write_command(uint16_t address);
// The address a page write command with its parameter writes; nothing for
// another command (or beyond the EEPROM's end).
std::optional<uint16_t> eeprom_address_written(uint16_t command, uint16_t parameter);

// Give-up bookkeeping for the callers that must report failures (image files,
// EDID): counts the page reads and writes given up at the retry prompt since
// the last reset, by address.
struct EepromFailures {
  std::bitset<EEPROM_SIZE> reads;   // addresses whose read was given up
  std::bitset<EEPROM_SIZE> writes;  // addresses whose write was given up
  bool any() const { return reads.any() || writes.any(); }
};
void eeprom_failures_reset();
const EepromFailures& eeprom_failures();
