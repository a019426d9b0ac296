#include "link/eeprom.h"

#include <array>

#include "link/link.h"

namespace {

struct EepromPage {
  uint16_t first;
  uint16_t last;
  uint16_t read_command;
  uint16_t write_command;
};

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

EepromFailures failures;

// The raw 16-bit value of the page read (the byte in its low 8 bits).
uint16_t read_raw(uint16_t address) {
  uint16_t value = 0;
  if (monitor_read(eeprom_read_command(address), address & 0xFF, value) != 0) {
    failures.reads.set(address);
  }
  return value;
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

void eeprom_failures_reset() { failures = EepromFailures{}; }
const EepromFailures& eeprom_failures() { return failures; }

uint16_t eeprom_read(uint16_t address, uint16_t mask) {
  if (address >= EEPROM_SIZE) return 0;
  uint16_t v = read_raw(address);
  if (mask == 0xFFFF) {
    // The low byte of a word that starts at the last address stays 0:
    // the second address lies outside the EEPROM and is not read.
    uint16_t low = address + 1 < EEPROM_SIZE ? read_raw(address + 1) : 0;
    return static_cast<uint16_t>(((v & 0xFF) << 8) | low);
  }
  switch (mask) {
    case 0x00FF:
      return v & 0xFF;
    case 0x000F:
      return v & 0x0F;
    case 0x00F0:
      return (v & 0xF0) >> 4;
    case 0x0F00:
      return (v & 0x0F00) >> 8;
    case 0xFF00:
      return (v & 0xFF00) >> 8;
    case 0xF000:
      return (v & 0xF000) >> 12;
    case 0x0FFF:
      return v & 0x0FFF;
    default:
      return (v & mask) ? 1 : 0;
  }
}

void eeprom_write_byte(uint16_t address, uint16_t value) {
  if (address >= EEPROM_SIZE) return;
  if (monitor_write(eeprom_write_command(address), address & 0xFF, value) != 0) {
    failures.writes.set(address);
  }
}

void eeprom_write(uint16_t address, uint16_t mask, uint16_t value) {
  if (mask == 0xFFFF) {
    eeprom_write_byte(address, value >> 8);
    eeprom_write_byte(address + 1, value & 0xFF);
    return;
  }
  if (mask == 0x00FF) {
    eeprom_write_byte(address, value & 0xFF);
    return;
  }
  if (address >= EEPROM_SIZE) return;
  const uint16_t old = eeprom_read(address, 0x00FF) & ~mask;
  uint16_t add;
  if (mask == 0x000F) {
    add = value;
  } else if (mask == 0x00F0) {
    add = value << 4;
  } else if (value == 1) {
    add = mask;
  } else {
    add = value;
  }
  eeprom_write_byte(address, (old | add) & 0xFFFF);
}

uint16_t preset_read(int16_t row, int16_t offset, uint16_t mask) {
  return eeprom_read(static_cast<uint16_t>(13 * row + offset), mask);
}

void preset_write(int16_t row, int16_t field, uint16_t value) {
  const uint16_t base = static_cast<uint16_t>(13 * row);
  switch (field) {
    case VSR_FH_COUNT:
      eeprom_write(base + 0, 0xFFFF, value);
      break;
    case VSR_FV_COUNT:
      eeprom_write(base + 2, 0xFFFF, value);
      break;
    case VSR_H_DRIVE_B:
      eeprom_write(base + 7, 0x00FF, value);
      break;
    case VSR_H_DRIVE_DUTY:
      eeprom_write(base + 8, 0x00FF, value);
      break;
    case VSR_H_SIZE: {
      // Bits 8-9 of H.SIZE live in bits 4-5 of byte 4; its other bits survive.
      const uint16_t b = eeprom_read(base + 4, 0x00FF);
      eeprom_write(base + 4, 0x00FF, (b & 0xCF) | ((value & 0x300) >> 4));
      eeprom_write(base + 5, 0x00FF, value & 0xFF);
      break;
    }
    case VSR_V_PCC:
      eeprom_write(base + 9, 0x00FF, value);
      break;
    case VSR_V_PCC_CORNER:
      eeprom_write(base + 10, 0x00FF, value);
      break;
    default:
      break;
  }
}
