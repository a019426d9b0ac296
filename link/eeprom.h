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

// What became of a read or write of the EEPROM at the retry prompt: bit i of
// a mask stands for address + i (a word covers two bytes, a masked write
// reads its byte first, H.SIZE of a VSR row touches bytes 4 and 5). No bit
// set: the link gave up on nothing.
struct [[nodiscard]] EepromResult {
  uint16_t address = 0;         // the first byte the call touched
  uint8_t reads_given_up = 0;   // bit i: the read of address + i
  uint8_t writes_given_up = 0;  // bit i: the write of address + i
  bool given_up() const { return (reads_given_up | writes_given_up) != 0; }
  bool operator==(const EepromResult&) const = default;
};

// The addresses given up on over an operation of many calls (an image file,
// the EDID fields, a screen's store), by address.
struct EepromFailures {
  std::bitset<EEPROM_SIZE> reads;   // addresses whose read was given up
  std::bitset<EEPROM_SIZE> writes;  // addresses whose write was given up
  bool any() const { return reads.any() || writes.any(); }
  EepromFailures& operator+=(const EepromResult& result);
  EepromFailures& operator+=(const EepromFailures& more);
};

// A value read and what became of its reads.
struct [[nodiscard]] EepromRead {
  uint16_t value = 0;
  EepromResult result;
};
EepromRead eeprom_read_result(uint16_t address, uint16_t mask);
// The value alone, for the screens that show what came back whatever it
// was; a read given up gives what the link left.
uint16_t eeprom_read(uint16_t address, uint16_t mask);
EepromResult eeprom_write(uint16_t address, uint16_t mask, uint16_t value);
EepromResult eeprom_write_byte(uint16_t address, uint16_t value);
// One byte of a transfer: its address (below EEPROM_SIZE), the value written
// or read, whether it was, and whether the link gave up on it.
struct EepromByte {
  uint16_t address = 0;
  uint8_t value = 0;
  bool done = false;
  bool given_up = false;
};
// The bytes in order, each as eeprom_read(address, 0x00FF) or eeprom_write_byte
// would, until one is given up or `proceed`, asked with the number done, says
// stop. Where the backend runs exchanges itself they go out in runs (proceed
// is asked before each), and a byte transferred past one given up is done all
// the same. Returns how many from the first are done.
[[nodiscard]] size_t eeprom_read_bytes(std::span<EepromByte> bytes,
                                       const std::function<bool(size_t)>& proceed);
[[nodiscard]] size_t eeprom_write_bytes(std::span<EepromByte> bytes,
                                        const std::function<bool(size_t)>& proceed);

uint16_t preset_read(int16_t row, int16_t offset, uint16_t mask);
// One VsrField of a row, H.SIZE with its bits 9-8 (0 for another field).
uint16_t preset_read_field(int16_t row, int16_t field);
EepromResult preset_write(int16_t row, int16_t field, uint16_t value);

// Page commands for an address; 0 when the address lies outside the EEPROM.
uint16_t eeprom_read_command(uint16_t address);
uint16_t eeprom_write_command(uint16_t address);
// The address a page write command with its parameter writes; nothing for
// another command (or beyond the EEPROM's end).
std::optional<uint16_t> eeprom_address_written(uint16_t command, uint16_t parameter);
