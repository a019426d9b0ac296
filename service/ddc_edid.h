// SPDX-License-Identifier: GPL-2.0-or-later
// The DDC EDID data setting of the service menu: the ID serial number, week
// and year of manufacture in the EDID block at 0x300, and its checksum. The
// reads and writes are plain functions too, for any way in without a screen.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "link/eeprom.h"

inline constexpr uint16_t EDID_BLOCK_ADDRESS = 0x300;
inline constexpr uint16_t EDID_BLOCK_SIZE = 128;
inline constexpr uint16_t EDID_YEAR_OFFSET = 1990;
inline constexpr uint16_t EDID_SERIAL_ADDRESS = EDID_BLOCK_ADDRESS + 0x0C;  // 4 bytes, LSB first
inline constexpr uint16_t EDID_WEEK_ADDRESS = EDID_BLOCK_ADDRESS + 0x10;
inline constexpr uint16_t EDID_YEAR_ADDRESS = EDID_BLOCK_ADDRESS + 0x11;
inline constexpr uint16_t EDID_CHECKSUM_ADDRESS = EDID_BLOCK_ADDRESS + 0x7F;
inline constexpr int EDID_FIELD_BYTES = 6;  // 0x30C..0x311
static_assert(EDID_WEEK_ADDRESS == EDID_SERIAL_ADDRESS + 4 &&
                  EDID_YEAR_ADDRESS == EDID_WEEK_ADDRESS + 1 &&
                  EDID_YEAR_ADDRESS < EDID_SERIAL_ADDRESS + EDID_FIELD_BYTES,
              "the identity fields are the serial number, the week and the year, in that order");

using EdidBlock = std::array<uint8_t, EDID_BLOCK_SIZE>;

// The low byte of the sum of the block's bytes: 0 when its checksum is right.
uint8_t edid_block_sum(const EdidBlock& block);
// The decoded block as a technician reads it, one line each: header,
// manufacturer, product code, serial number, week and year, version, checksum.
std::string edid_block_text(const EdidBlock& block);

// The number "%ld" takes from a typed line: blanks skipped, an optional
// sign, decimal digits; kept modulo 2^32, since only its low bits are
// stored. Nothing when the line does not start with a number.
std::optional<uint32_t> typed_decimal(const char* line);

// The six identity bytes 0x30C..0x311 as read, and which of them the link
// gave up on (those stand as ff).
struct EdidIdentity {
  std::array<uint8_t, EDID_FIELD_BYTES> bytes{};
  std::bitset<EDID_FIELD_BYTES> unread;
  uint32_t serial() const;
  uint32_t week() const { return bytes[EDID_WEEK_ADDRESS - EDID_SERIAL_ADDRESS]; }
  uint32_t year() const {
    return bytes[EDID_YEAR_ADDRESS - EDID_SERIAL_ADDRESS] + EDID_YEAR_OFFSET;
  }
};

// New values; a field left empty keeps the value read. Only the low bits of
// each are stored (the year as year - 1990).
struct EdidChanges {
  std::optional<uint32_t> serial;
  std::optional<uint32_t> week;
  std::optional<uint32_t> year;
};

struct EdidStoreOutcome {
  std::array<uint8_t, EDID_FIELD_BYTES> values{};  // meant for 0x30C..0x311
  EepromFailures failures;                         // given up since edid_identity_read
  int kept = 0;                                    // unread field bytes left unwritten
  bool sum_unread = false;                         // the checksum was not written
  bool stopped = false;                            // left at the first give-up (stop_at_give_up)
  uint8_t checksum = 0;                            // written at 37f unless sum_unread
};

// Resets the give-up bookkeeping and reads the six bytes.
EdidIdentity edid_identity_read();
// Writes the six field bytes in address order, then the checksum over the
// block as it then stands, read afresh. An unread byte is written only when
// a new value replaces it, and no checksum is written over a byte the link
// could not read. With stop_at_give_up nothing more is sent after the first
// call the link gives up.
EdidStoreOutcome edid_identity_store(const EdidIdentity& identity, const EdidChanges& changes,
                                     bool stop_at_give_up = false);

void ddc_edid_setting();
