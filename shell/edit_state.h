// SPDX-License-Identifier: GPL-2.0-or-later
// What the edit screens share: the parameter-row and limit-row types, the
// loading and storing of a parameter table, and the two limit flags. Each
// screen decides itself when it clears the flags.
#pragma once

#include <cstdint>
#include <span>

#include "link/eeprom.h"

struct ParamRow {
  int16_t width;  // value bits: 1, 4, 8 or 10
  int16_t stored;
  int16_t from_eeprom;
  int16_t eeprom_address;
  int16_t eeprom_mask;
  int16_t dac;
};

struct DacLimitRow {
  uint16_t max;
  uint16_t min;
  uint16_t dac;
};

extern int16_t at_max;
extern int16_t at_min;

// Reads every row's value: from the EEPROM when from_eeprom is 1, from its
// DAC otherwise. The limit flags are left as they are.
void param_rows_load(std::span<const ParamRow> rows, int16_t* values);
// What param_rows_store did: the rows written and the bytes the link gave up on.
struct [[nodiscard]] StoredRows {
  int rows = 0;
  EepromFailures given_up;
};
// eeprom_write of every row whose stored is 1, in table order.
StoredRows param_rows_store(std::span<const ParamRow> rows, const int16_t* values);

// A limit row's stepped value (1 for the arrow keys, 16 for I and D), or v
// unchanged for a key that steps nothing or against a limit flag that is set.
// Unsigned: a given-up read (0xFFFF) lies above every maximum. Worked out
// wider than 16 bits so that a step near 0xFFFF cannot wrap round.
uint16_t limit_row_stepped(int key, uint16_t v, const DacLimitRow& row);
// Brings value into the row's range, unsigned, setting the limit flags on
// reaching an end, and writes it to the row's DAC.
void limit_row_write(const DacLimitRow& row, int16_t& value);
// The same with signed bounds 0 and limit: a value stepped below 0, or a
// failed read's 0xFFFF, comes back as 0.
void signed_limit_write(uint16_t dac, int16_t limit, int16_t& value);
