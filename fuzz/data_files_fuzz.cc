// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the start-up data files' readers, each taking the
// bytes as its whole file: menuptr.usp, vsrintp.dat, color.dat (names, and
// the coefficients the calculation reads from the same lines) and
// EHT_LMT.dat. None may crash; the names stay inside their slots; a cursor
// from the file is brought into its menu's range when the menu opens; and
// the calculation reads color.dat line for line as the names were taken.
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/menu.h"
#include "shell/data_files.h"
#include "terminal/console.h"
#include "tests/support/script_console.h"
#include "video/colour_temp.h"

namespace {

// The bytes as an open file; nullptr for an empty input, which fmemopen refuses.
std::FILE* as_file(std::vector<char>& bytes) {
  return bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "r");
}

// The menus, built once: their texts are the same for every input.
std::array<MenuRecord, MENU_CURSOR_COUNT>& cursor_menus() {
  static std::array<MenuRecord, MENU_CURSOR_COUNT> menus = [] {
    std::array<MenuRecord, MENU_CURSOR_COUNT> built{};
    for (int i = 0; i < MENU_CURSOR_COUNT; ++i) {
      built[i].count = static_cast<int16_t>(1 + i * 3);
      std::snprintf(built[i].title, sizeof built[i].title, "menu %d", i);
      for (int k = 0; k < built[i].count; ++k) {
        std::snprintf(built[i].items[k], sizeof built[i].items[k], "%d) item", k + 1);
      }
    }
    return built;
  }();
  return menus;
}

void check_cursors(std::vector<char>& bytes) {
  auto& menus = cursor_menus();
  std::array<MenuRecord*, MENU_CURSOR_COUNT> bound{};
  for (int i = 0; i < MENU_CURSOR_COUNT; ++i) {
    menus[i].cursor = 0;
    bound[i] = &menus[i];
  }
  menu_cursors_bind(bound);
  if (std::FILE* file = as_file(bytes)) {
    menu_cursors_read(file);
    std::fclose(file);
  }
  ScriptConsole console;
  console_install(&console);
  for (MenuRecord& menu : menus) {
    console.feed("\x1b");  // leaves at once, on the item the bar opened on
    // menu_show draws the items, then opens the bar here: the clamp is this
    // step's, and drawing every item cost most of an input's time.
    menu_select(menu);
    if (menu.cursor < 0 || menu.cursor >= menu.count) std::abort();
  }
  console_install(nullptr);
  menu_cursors_bind({});
}

void check_reference_timings(std::vector<char>& bytes) {
  for (int t = 0; t < 4; ++t) vsr_ref_fh[t] = vsr_ref_fv[t] = 0.0f;
  if (std::FILE* file = as_file(bytes)) {
    vsr_intp_read(file);
    std::fclose(file);
  }
}

bool blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void check_colours(std::vector<char>& bytes) {
  std::FILE* file = as_file(bytes);
  if (!file) return;
  colour_temp_names_read(file);
  std::fclose(file);
  for (const auto& name : colour_temp_names) {
    const size_t length = strnlen(name, COLOUR_NAME_SLOT);
    if (length >= COLOUR_NAME_SLOT) std::abort();
    for (size_t i = 0; i < length; ++i) {
      if (blank(name[i])) std::abort();
    }
  }

  file = as_file(bytes);
  const auto sets = colour_coefficients_read(file);
  std::fclose(file);
  for (const CoefficientSet& set : sets) {
    for (int j = 0; j < COEFFICIENT_COUNT; ++j) {
      if (set.given[j] && !std::isfinite(set.k[j])) std::abort();
    }
  }

  // The same lines again, by the names' reader, each parsed as the
  // calculation parses it: a colour temperature named once among 1 to 4 must
  // get the numbers of the line its name came from.
  file = as_file(bytes);
  char line[DATA_LINE_LENGTH + 1];
  int taken = 0;
  while (taken < COLOUR_TEMP_COUNT && data_file_read_line(file, line, sizeof line)) {
    if (line[0] == '#') continue;
    const int slot = taken++;
    if (slot == 0 || colour_temp_names[slot][0] == '\0') continue;
    int named = 0;
    for (int d = 1; d < COLOUR_TEMP_COUNT; ++d) {
      named += std::strcmp(colour_temp_names[d], colour_temp_names[slot]) == 0;
    }
    if (named != 1 || std::strcmp(colour_temp_names[0], colour_temp_names[slot]) == 0) continue;
    std::string piece(line);
    piece += '\n';
    const CoefficientLine parsed = colour_coefficient_line_parse(piece.c_str());
    for (int j = 0; j < COEFFICIENT_COUNT; ++j) {
      if (sets[slot - 1].given[j] != (j < parsed.count)) std::abort();
    }
  }
  std::fclose(file);
}

void check_eht_limit(std::vector<char>& bytes) {
  eht_limit = 0;
  if (std::FILE* file = as_file(bytes)) {
    eht_limit_read(file);
    std::fclose(file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Five lines of names and numbers, or seven cursors: a few lines longer
  // than a line's slot reach every reader's cut.
  if (size > 2048) return -1;
  std::vector<char> bytes(data, data + size);
  check_cursors(bytes);
  check_reference_timings(bytes);
  check_colours(bytes);
  check_eht_limit(bytes);
  return 0;
}
