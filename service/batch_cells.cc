// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_cells.h"

#include <cstdio>

#include "link/eeprom.h"
#include "service/batch_eeprom.h"

// Prints the byte only once it has been read. The null label means no progress bar, and a count
// below 1 covers both a link given up and a pending signal, which batch_stopped tells apart.
BatchOutcome batch_read(const BatchStep& step, BatchContext& context) {
  uint8_t value = 0;
  if (batch_read_bytes(context, nullptr, step.address, 1, &value) < 1) {
    return batch_stopped(context, "reading", step.address, "nothing was printed");
  }
  std::printf("%03x: %02x\n", step.address, value);
  return {};
}

BatchOutcome batch_write(const BatchStep& step, BatchContext& context) {
  const uint16_t a = step.address;
  // The old value is read before anything is written, so every later message can name what was
  // overwritten.
  uint8_t old = 0;
  if (batch_read_bytes(context, nullptr, a, 1, &old) < 1) {
    return batch_stopped(context, "reading", a, "nothing was written");
  }
  const EepromResult written = eeprom_write(a, 0xFF, step.value);
  char values[64];
  std::snprintf(values, sizeof values, "it held %02x and may or may not hold %02x now", old,
                step.value);
  // A write given up may still have reached the monitor, so the message names both values.
  if (written.writes_given_up) return batch_stopped(context, "writing", a, values);
  uint8_t back = 0;
  if (batch_read_bytes(context, nullptr, a, 1, &back) < 1) {
    std::snprintf(values, sizeof values, "%02x was written over %02x", step.value, old);
    return batch_stopped(context, "reading back", a, values);
  }
  // Writing 40 over 3f and reading 3f gives "read back 3f after writing 40 over 3f".
  if (back != step.value) {
    std::snprintf(values, sizeof values, "read back %02x after writing %02x over %02x", back,
                  step.value, old);
    return {BATCH_MISMATCH, values};
  }
  std::printf("%03x: %02x -> %02x\n", a, old, step.value);
  return {};
}
