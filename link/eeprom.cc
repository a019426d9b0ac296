// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/eeprom.h"

#include <array>
#include <vector>

#include "link/link.h"

namespace {

// Turns flat EEPROM addresses into the monitor's page commands, and builds masked fields, 16-bit
// words and VSR row fields on top of single-byte accesses. Single bytes go through monitor_read
// and monitor_write, while lists of bytes are handed to monitor_calls together. Failures travel
// beside the values as bit masks relative to a first address, and joined() merges them when one
// operation takes several accesses. A write to part of a byte reads that byte first so that its
// other bits survive.
struct EepromPage {
  uint16_t first;
  uint16_t last;
  uint16_t read_command;
  uint16_t write_command;
};

// Every page starts at a multiple of 0x100, so the low byte of an address is the command's
// parameter: 0x123 is read with command 0x52 and parameter 0x23. The last page is only half as
// long and ends at EEPROM_SIZE - 1.
constexpr std::array<EepromPage, 4> PAGES = {{
    {0x000, 0x0FF, 0x51, 0x11},
    {0x100, 0x1FF, 0x52, 0x12},
    {0x200, 0x2FF, 0x53, 0x13},
    {0x300, 0x37F, 0x54, 0x14},
}};

const EepromPage* page_of(uint16_t address) {
  for (const auto& page : PAGES) {
    if (address >= page.first && address <= page.last) return &page;
  }
  return nullptr;
}

// Where each VsrField lies in its row, in VsrField order. H.SIZE keeps its
// low byte here and its bits 9-8 in bits 5-4 of byte 4.
struct VsrFieldPlace {
  int16_t offset;
  uint16_t mask;
};
// Indexed directly by the VsrField number, so an entry added or moved here must match the enum.
constexpr std::array<VsrFieldPlace, 7> VSR_FIELD_PLACES = {{
    {0, 0xFFFF},   // VSR_FH_COUNT
    {2, 0xFFFF},   // VSR_FV_COUNT
    {7, 0x00FF},   // VSR_H_DRIVE_B
    {8, 0x00FF},   // VSR_H_DRIVE_DUTY
    {5, 0x00FF},   // VSR_H_SIZE
    {9, 0x00FF},   // VSR_V_PCC
    {10, 0x00FF},  // VSR_V_PCC_CORNER
}};

// The masks a read takes as a field, shifted down to bit 0; any other mask
// reads as one flag, 1 when any of its bits is set.
struct ReadMask {
  uint16_t mask;
  int shift;
};
// A mask must be listed here to read as a number: 0x00F0 on 0x5A gives 5, while the unlisted
// 0x0030 on the same byte gives the flag 1.
constexpr std::array<ReadMask, 7> READ_MASKS = {{
    {0x00FF, 0},
    {0x000F, 0},
    {0x00F0, 4},
    {0x0F00, 8},
    {0xFF00, 8},
    {0xF000, 12},
    {0x0FFF, 0},
}};

// The raw 16-bit value of the page read (the byte in its low 8 bits).
EepromRead read_raw(uint16_t address) {
  EepromRead read{0, {address}};
  if (monitor_read(eeprom_read_command(address), address & 0xFF, read.value) != 0) {
    read.result.reads_given_up = 1;
  }
  return read;
}

// Two results as one from a's address; b lies no more than 7 bytes past it.
EepromResult joined(EepromResult a, const EepromResult& b) {
  // Returning early also covers the empty result that stands in for the byte after the last
  // address: its address is 0, which would make the shift negative.
  if (!b.given_up()) return a;
  // Bit 0 of b has to land on b's distance from a: with a at 0x10 and b at 0x11, a failed write of
  // b becomes bit 1.
  const int shift = b.address - a.address;
  a.reads_given_up = static_cast<uint8_t>(a.reads_given_up | b.reads_given_up << shift);
  a.writes_given_up = static_cast<uint8_t>(a.writes_given_up | b.writes_given_up << shift);
  return a;
}

}  // namespace

uint16_t eeprom_read_command(uint16_t address) {
  const EepromPage* page = page_of(address);
  return page ? page->read_command : 0;
}

uint16_t eeprom_write_command(uint16_t address) {
  const EepromPage* page = page_of(address);
  return page ? page->write_command : 0;
}

// The inverse of eeprom_write_command: command 0x12 with parameter 0x23 gives 0x123. Command 0x14
// with parameter 0x80 would be 0x380, past its page, and gives nothing.
std::optional<uint16_t> eeprom_address_written(uint16_t command, uint16_t parameter) {
  for (const auto& page : PAGES) {
    const uint16_t address = static_cast<uint16_t>(page.first + (parameter & 0xFF));
    if (command == page.write_command && address <= page.last) return address;
  }
  return std::nullopt;
}

EepromFailures& EepromFailures::operator+=(const EepromResult& result) {
  for (int i = 0; i < 8; ++i) {
    // The bitsets have EEPROM_SIZE bits and set() throws beyond them, so bits that stand for
    // addresses past the end are dropped.
    if (result.address + i >= EEPROM_SIZE) break;
    if (result.reads_given_up >> i & 1) reads.set(result.address + i);
    if (result.writes_given_up >> i & 1) writes.set(result.address + i);
  }
  return *this;
}

EepromFailures& EepromFailures::operator+=(const EepromFailures& more) {
  reads |= more.reads;
  writes |= more.writes;
  return *this;
}

// An address outside the EEPROM gives 0 with no failure recorded, and nothing is sent to the
// monitor. Words are stored high byte first: 0x12 followed by 0x34 reads as 0x1234.
EepromRead eeprom_read_result(uint16_t address, uint16_t mask) {
  if (address >= EEPROM_SIZE) return {0, {address}};
  const EepromRead raw = read_raw(address);
  const uint16_t v = raw.value;
  if (mask == 0xFFFF) {
    // The low byte of a word that starts at the last address stays 0:
    // the second address lies outside the EEPROM and is not read.
    const EepromRead low = address + 1 < EEPROM_SIZE ? read_raw(address + 1) : EepromRead{};
    return {static_cast<uint16_t>(((v & 0xFF) << 8) | low.value), joined(raw.result, low.result)};
  }
  for (const ReadMask& field : READ_MASKS) {
    if (field.mask == mask) return {static_cast<uint16_t>((v & mask) >> field.shift), raw.result};
  }
  return {static_cast<uint16_t>((v & mask) ? 1 : 0), raw.result};
}

uint16_t eeprom_read(uint16_t address, uint16_t mask) {
  return eeprom_read_result(address, mask).value;
}

// A write outside the EEPROM is skipped and reported like a success, with no bit set.
EepromResult eeprom_write_byte(uint16_t address, uint16_t value) {
  EepromResult result{address};
  if (address >= EEPROM_SIZE) return result;
  if (monitor_write(eeprom_write_command(address), address & 0xFF, value) != 0) {
    result.writes_given_up = 1;
  }
  return result;
}

// Mask 0xFFFF writes two bytes, high one first, and 0x00FF writes one byte without reading it. Any
// other mask reads the byte, clears the masked bits and puts the new ones in: value 5 under 0x00F0
// turns 0x3C into 0x5C.
EepromResult eeprom_write(uint16_t address, uint16_t mask, uint16_t value) {
  if (mask == 0xFFFF) {
    const EepromResult high = eeprom_write_byte(address, value >> 8);
    return joined(high, eeprom_write_byte(address + 1, value & 0xFF));
  }
  if (mask == 0x00FF) return eeprom_write_byte(address, value & 0xFF);
  if (address >= EEPROM_SIZE) return {address};
  const EepromRead read = eeprom_read_result(address, 0x00FF);
  const uint16_t old = read.value & ~mask;
  uint16_t add;
  // The nibble masks take a plain number. For other masks, 1 sets every masked bit and 0 clears
  // them, while any other value must already stand at its bit position.
  if (mask == 0x000F) {
    add = value;
  } else if (mask == 0x00F0) {
    add = value << 4;
  } else if (value == 1) {
    add = mask;
  } else {
    add = value;
  }
  return joined(read.result, eeprom_write_byte(address, (old | add) & 0xFFFF));
}

namespace {

// Builds one call per byte in the same order, so that results can be copied back by index.
size_t transfer_bytes(bool write, std::span<EepromByte> bytes,
                      const std::function<bool(size_t)>& proceed) {
  std::vector<MonitorCall> calls;
  calls.reserve(bytes.size());
  for (const EepromByte& byte : bytes) {
    const uint16_t a = byte.address;
    calls.push_back({write, write ? eeprom_write_command(a) : eeprom_read_command(a),
                     static_cast<uint16_t>(a & 0xFF),
                     static_cast<uint16_t>(write ? byte.value : 0)});
  }
  const size_t done = monitor_calls(calls, proceed);
  // Goes over all the bytes and not just the first `done`, since a run may have transferred some
  // beyond one that was given up.
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i].done = calls[i].done;
    // A byte that was not read keeps the value the caller put there.
    if (!write && calls[i].done) bytes[i].value = static_cast<uint8_t>(calls[i].value);
    bytes[i].given_up = calls[i].given_up;
  }
  return done;
}

}  // namespace

size_t eeprom_read_bytes(std::span<EepromByte> bytes, const std::function<bool(size_t)>& proceed) {
  return transfer_bytes(false, bytes, proceed);
}

size_t eeprom_write_bytes(std::span<EepromByte> bytes, const std::function<bool(size_t)>& proceed) {
  return transfer_bytes(true, bytes, proceed);
}

// Rows are 13 bytes long and start at address 0, so offset 5 of row 2 is address 31.
uint16_t preset_read(int16_t row, int16_t offset, uint16_t mask) {
  return eeprom_read(static_cast<uint16_t>(13 * row + offset), mask);
}

uint16_t preset_read_field(int16_t row, int16_t field) {
  if (field < 0 || field >= static_cast<int16_t>(VSR_FIELD_PLACES.size())) return 0;
  const VsrFieldPlace& place = VSR_FIELD_PLACES[field];
  uint16_t high = 0;
  // Mask 0x00F0 brings bits 5-4 of byte 4 down to bits 1-0, and the shift makes them bits 9-8:
  // 0x20 in byte 4 and 0x58 in byte 5 give 0x258.
  if (field == VSR_H_SIZE) high = static_cast<uint16_t>((preset_read(row, 4, 0x00F0) & 3) << 8);
  return static_cast<uint16_t>(high | preset_read(row, place.offset, place.mask));
}

EepromResult preset_write(int16_t row, int16_t field, uint16_t value) {
  const uint16_t base = static_cast<uint16_t>(13 * row);
  // An unknown field writes nothing and returns the row's first address with no failure set.
  if (field < 0 || field >= static_cast<int16_t>(VSR_FIELD_PLACES.size())) return {base};
  const VsrFieldPlace& place = VSR_FIELD_PLACES[field];
  const uint16_t address = static_cast<uint16_t>(base + place.offset);
  if (field != VSR_H_SIZE) return eeprom_write(address, place.mask, value);
  // Bits 8-9 of H.SIZE live in bits 4-5 of byte 4; its other bits survive.
  const EepromRead b = eeprom_read_result(base + 4, 0x00FF);
  // 0xCF clears bits 5-4 and the shift by 4 brings bits 9-8 there: for 0x258, byte 4 receives 0x20
  // in those bits and byte 5 receives 0x58.
  EepromResult result =
      joined(b.result, eeprom_write(base + 4, 0x00FF, (b.value & 0xCF) | ((value & 0x300) >> 4)));
  // Counted from byte 4, so bit 0 of the writes stands for the high bits and bit 1 for the low
  // byte.
  return joined(result, eeprom_write(address, place.mask, value & 0xFF));
}
