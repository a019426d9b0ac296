// What the edit screens share: the parameter-row and limit-row types and the
// two limit flags. Each screen decides itself when it clears the flags.
#pragma once

#include <cstdint>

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
