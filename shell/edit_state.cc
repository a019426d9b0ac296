#include "shell/edit_state.h"

#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"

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

int param_rows_store(std::span<const ParamRow> rows, const int16_t* values) {
  int stored = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ParamRow& row = rows[i];
    if (row.stored != 1) continue;
    eeprom_write(static_cast<uint16_t>(row.eeprom_address), static_cast<uint16_t>(row.eeprom_mask),
                 static_cast<uint16_t>(values[i]));
    ++stored;
  }
  return stored;
}
