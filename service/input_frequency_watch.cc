// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/input_frequency_watch.h"

#include <array>
#include <cstdint>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

constexpr int16_t REFERENCE_ROW = COUNT_WINDOW + 1;
constexpr int16_t FIRST_ROW = REFERENCE_ROW - COUNT_WINDOW;
constexpr int16_t LAST_ROW = REFERENCE_ROW + COUNT_WINDOW;
// Shared with the count COUNT_WINDOW below the reference: they overwrite each other.
constexpr int16_t ERROR_ROW = LAST_ROW;

// One of the two columns: fH on the left, fV from column 40.
struct Column {
  uint16_t command;
  int16_t screen_column;
  const char* tally_format;
  const char* error_format;
};

constexpr std::array<Column, 2> COLUMNS = {{
    {FH_COUNT_READ, 1, "FH:%4d count:%4d", "FH ERROR count:%4d fh:%4d     "},
    {FV_COUNT_READ, 40, "FV:%4d count:%4d", "FV ERROR count:%4d fv:%4d    "},
}};

// Signed 16 bits throughout, wrapping as the counters always did.
struct Tally {
  int16_t reference = 0;
  std::array<int16_t, LAST_ROW + 1> rows{};  // index = screen row; 1 to 23 used
  int16_t errors = 0;
};

int16_t read_count(uint16_t command) {
  uint16_t count = 0;
  monitor_read(command, 0, count);  // a given-up read counts as -1
  return static_cast<int16_t>(count);
}

void tally_reading(const Column& column, int16_t count, Tally& tally) {
  const auto row = static_cast<int16_t>(tally.reference - count + REFERENCE_ROW);
  if (row >= FIRST_ROW && row <= LAST_ROW) {
    goto_xy(column.screen_column, row);
    tally.rows[row] = static_cast<int16_t>(tally.rows[row] + 1);
    console_printf(column.tally_format, count, tally.rows[row]);
  } else {
    goto_xy(column.screen_column, ERROR_ROW);
    tally.errors = static_cast<int16_t>(tally.errors + 1);
    console_printf(column.error_format, tally.errors, count);
  }
}

}  // namespace

void input_frequency_watch() {
  std::array<Tally, COLUMNS.size()> tallies{};
  for (size_t i = 0; i < COLUMNS.size(); ++i) tallies[i].reference = read_count(COLUMNS[i].command);
  clear_screen();
  screen_help_show(HelpScreen::frequency_watch);

  for (;;) {
    // Once input has ended with nothing unread, the poll throws InputEnded
    // and the program ends.
    if (console_kbhit()) {
      const int key = wait_any_key();  // its prompt stays until tally lines cover it
      if (key != 'g' && key != 'G') return;
    }
    std::array<int16_t, COLUMNS.size()> counts{};
    for (size_t i = 0; i < COLUMNS.size(); ++i) counts[i] = read_count(COLUMNS[i].command);
    for (size_t i = 0; i < COLUMNS.size(); ++i) tally_reading(COLUMNS[i], counts[i], tallies[i]);
    // A monitor that answers at once is read at a pace a person can follow,
    // sleeping in between; a key ends the pause at once.
    if (const uint32_t pause = link_reading_pause_ms()) console_wait_key_for_ms(pause);
  }
}
