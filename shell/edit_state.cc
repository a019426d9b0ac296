// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/edit_state.h"

#include "console/screen.h"
#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"

// Loads and stores a table of parameter values, and steps and writes the values that edit screens
// adjust. limit_row_stepped only computes a new value; limit_row_write and signed_limit_write
// clamp one, send it to its DAC and set at_max and at_min, which decide whether the next step is
// taken. The two flags are shared by all rows, so until they are cleared they describe the value
// written last.
int16_t at_max = 0;
int16_t at_min = 0;

void param_rows_load(std::span<const ParamRow> rows, int16_t* values) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const ParamRow& row = rows[i];
    uint16_t value = 0;
    if (row.from_eeprom == 1) {
      value = eeprom_read(static_cast<uint16_t>(row.eeprom_address),
                          static_cast<uint16_t>(row.eeprom_mask));
    } else {
      monitor_read(DAC_READ, static_cast<uint16_t>(row.dac), value);
    }
    values[i] = static_cast<int16_t>(value);
  }
}

StoredRows param_rows_store(std::span<const ParamRow> rows, const int16_t* values) {
  StoredRows stored;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ParamRow& row = rows[i];
    // Skipped rows are neither written nor counted, but keep their place, so values stays indexed
    // by table row.
    if (row.stored != 1) continue;
    stored.given_up +=
        eeprom_write(static_cast<uint16_t>(row.eeprom_address),
                     static_cast<uint16_t>(row.eeprom_mask), static_cast<uint16_t>(values[i]));
    ++stored.rows;
  }
  return stored;
}

uint16_t limit_row_stepped(int key, uint16_t v, const DacLimitRow& row) {
  constexpr int STEP = 1;
  constexpr int BIG_STEP = 16;
  const int value = v;
  // With max 1023 and value 1020, a big step gives 1036 and so returns 1023.
  auto up = [&](int step) { return value + step > row.max ? row.max : value + step; };
  auto down = [&](int step) { return value - step < row.min ? row.min : value - step; };
  switch (key) {
    case KEY_UP:
    case KEY_RIGHT:
      return at_max ? v : static_cast<uint16_t>(up(STEP));
    case KEY_DOWN:
    case KEY_LEFT:
      return at_min ? v : static_cast<uint16_t>(down(STEP));
    case 'I':
    case 'i':
      return at_max ? v : static_cast<uint16_t>(up(BIG_STEP));
    case 'D':
    case 'd':
      return at_min ? v : static_cast<uint16_t>(down(BIG_STEP));
    default:
      return v;
  }
}

void limit_row_write(const DacLimitRow& row, int16_t& value) {
  auto v = static_cast<uint16_t>(value);
  at_max = 0;
  at_min = 0;
  if (v >= row.max) {
    v = row.max;
    at_max = 1;
  }
  // Tested on the value already clamped to max, so a row whose max equals its min sets both flags
  // and then steps in neither direction.
  if (v <= row.min) {
    v = row.min;
    at_min = 1;
  }
  value = static_cast<int16_t>(v);
  monitor_write(DAC_WRITE, row.dac, v);
}

void signed_limit_write(uint16_t dac, int16_t limit, int16_t& value) {
  at_max = 0;
  at_min = 0;
  if (value >= limit) {
    value = limit;
    at_max = 1;
  }
  if (value <= 0) {
    value = 0;
    at_min = 1;
  }
  monitor_write(DAC_WRITE, dac, static_cast<uint16_t>(value));
}
