// What the edit screens share: the parameter-row and limit-row types, the
// loading and storing of a parameter table, and the two limit flags. Each
// screen decides itself when it clears the flags.
#pragma once

#include <cstdint>
#include <span>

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
// eeprom_write of every row whose stored is 1, in table order.
// Gives the number of rows written.
int param_rows_store(std::span<const ParamRow> rows, const int16_t* values);
