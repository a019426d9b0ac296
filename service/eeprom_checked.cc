// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_checked.h"

#include "link/link.h"

std::optional<uint8_t> eeprom_read_checked(uint16_t address) {
  if (address >= EEPROM_SIZE) return std::nullopt;
  std::optional<uint16_t> previous;
  for (int reading = 0; reading < CHECKED_READINGS; ++reading) {
    uint16_t value = 0;
    if (monitor_read(eeprom_read_command(address), address & 0xFF, value) != 0) {
      return std::nullopt;
    }
    // The whole reply value is compared: a high byte that differs is a
    // corrupted reading as much as a low one.
    if (previous == value) return static_cast<uint8_t>(value & 0xFF);
    previous = value;
  }
  return std::nullopt;
}

std::bitset<EEPROM_SIZE> eeprom_image_read_checked(EepromImage& image) {
  std::bitset<EEPROM_SIZE> failed;
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
    const std::optional<uint8_t> byte = eeprom_read_checked(a);
    image[a] = byte.value_or(0xFF);
    if (!byte) failed.set(a);
  }
  return failed;
}

std::bitset<EEPROM_SIZE> eeprom_image_write_checked(const EepromImage& image,
                                                    const std::bitset<EEPROM_SIZE>& which) {
  std::bitset<EEPROM_SIZE> pending = which;
  for (int round = 0; round < CHECKED_WRITE_ROUNDS && pending.any(); ++round) {
    // A write given up on shows in the reading back.
    for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
      if (pending[a]) monitor_write(eeprom_write_command(a), a & 0xFF, image[a]);
    }
    // Every address of the image, not only those written this round: a
    // request the checksum let through may have landed on any of them.
    pending.reset();
    for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
      if (!which[a]) continue;
      const std::optional<uint8_t> byte = eeprom_read_checked(a);
      if (!byte || *byte != image[a]) pending.set(a);
    }
  }
  return pending;
}
