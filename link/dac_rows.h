// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a table's DACs into a screen's values, for every screen that
// opens on the DACs as they stand. A row is a DAC number or has a dac field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "link/commands.h"
#include "link/link.h"

template <typename Row>
constexpr uint16_t dac_of(const Row& row) {
  if constexpr (std::is_integral_v<Row>) {
    return static_cast<uint16_t>(row);
  } else {
    return static_cast<uint16_t>(row.dac);
  }
}

// Reads each row's DAC, in table order, into values[i]; a reading the link
// gave up on stands as its 0xFFFF.
template <typename Rows>
void dac_rows_load(const Rows& rows, int16_t* values) {
  for (size_t i = 0; i < std::size(rows); ++i) {
    uint16_t value = 0;
    monitor_read(DAC_READ, dac_of(rows[i]), value);
    values[i] = static_cast<int16_t>(value);
  }
}
