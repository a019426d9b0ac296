// SPDX-License-Identifier: GPL-2.0-or-later
// EEPROM transfers that do not take one exchange's word for it, for
// unattended use (batch operations, not the interactive screens, whose link
// traffic is fixed): a byte is read until two readings agree, and a written
// image is read back whole and mended. They use only the page commands.
#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "link/eeprom.h"
#include "service/eeprom_image_format.h"

// Readings of one byte before it counts as not read.
inline constexpr int CHECKED_READINGS = 6;
// Rounds of writing what differs and reading the image back.
inline constexpr int CHECKED_WRITE_ROUNDS = 3;

// The byte at address once two successive readings agree; nothing when the
// link gave up or no two of CHECKED_READINGS readings agreed.
std::optional<uint8_t> eeprom_read_checked(uint16_t address);

// Reads the whole EEPROM byte by byte as eeprom_read_checked does; the
// addresses it could not read (their bytes are left 0xff).
std::bitset<EEPROM_SIZE> eeprom_image_read_checked(EepromImage& image);

// Writes the bytes of image at the addresses in which, then reads all of
// them back (checked) and writes again what differs, for up to
// CHECKED_WRITE_ROUNDS rounds. A corrupted request the monitor took for
// another write within them is found and mended the same way. The addresses
// that still do not hold their byte, or could not be read back.
std::bitset<EEPROM_SIZE> eeprom_image_write_checked(const EepromImage& image,
                                                    const std::bitset<EEPROM_SIZE>& which);
