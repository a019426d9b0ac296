// The monitor's 896-byte EEPROM by address and mask, on top of the page
// commands, and the accessors of the 13-byte VSR timing rows.
#pragma once

#include <bitset>
#include <cstdint>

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
uint16_t preset_read(int16_t row, int16_t offset, uint16_t mask);
// One VsrField of a row, H.SIZE with its bits 9-8 (0 for another field).
uint16_t preset_read_field(int16_t row, int16_t field);
void preset_write(int16_t row, int16_t field, uint16_t value);

// Page commands for an address; 0 when the address lies outside the EEPROM.
uint16_t eeprom_read_command(uint16_t address);
uint16_t eeprom_write_command(uint16_t address);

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
