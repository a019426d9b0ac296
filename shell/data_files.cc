// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/data_files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "files/file_replacement.h"
#include "files/text_files.h"
#include "shell/action_note.h"
#include "terminal/console.h"

char colour_temp_names[COLOUR_TEMP_COUNT][COLOUR_NAME_SLOT] = {};
int16_t eht_limit = 0;
float vsr_ref_fh[4] = {};
float vsr_ref_fv[4] = {};

namespace {

constexpr const char* DEFAULT_COLOUR_NAMES[COLOUR_TEMP_COUNT] = {
    "9300K+8", "7500K", "6500K", "9300K+27", "USER",
};

// Start values of the seven cursors, in the file's line order.
constexpr std::array<int16_t, MENU_CURSOR_COUNT> CURSOR_START = {9, 0, 0, 0, 0, 0, 0};

std::array<MenuRecord*, MENU_CURSOR_COUNT> cursor_menus{};
std::array<int16_t, MENU_CURSOR_COUNT> unbound_cursors = CURSOR_START;

int16_t& cursor_of(int slot) {
  return cursor_menus[slot] ? cursor_menus[slot]->cursor : unbound_cursors[slot];
}

std::string cursors_text() {
  std::string text;
  for (int slot = 0; slot < MENU_CURSOR_COUNT; ++slot) {
    text += std::to_string(cursor_of(slot));
    text += '\n';
  }
  return text;
}

// Which video items get which colour name appended.
struct SpliceRow {
  int menu;  // 0 video_menu1, 1 video_menu2
  int first_item;
  int name;
};
constexpr int SPLICE_ITEMS = 4;  // ABL, R, G and B SUBCONT
constexpr std::array<SpliceRow, 5> COLOUR_SPLICE = {{
    {0, 0, 0},
    {1, 0, 0},
    {1, 4, 1},
    {1, 8, 2},
    {1, 12, 3},
}};

std::array<MenuRecord*, 2> video_menus{};
// Length of each spliced item's own text, taken when the menus are bound.
std::array<std::array<size_t, SPLICE_ITEMS>, COLOUR_SPLICE.size()> splice_base{};

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// "%d" on a file: white space (line ends included) skipped, an optional sign,
// digits. False when no number is there. Saturated to 16 bits.
bool scan_decimal(std::FILE* file, int16_t& out) {
  int c = std::getc(file);
  while (is_blank(c)) c = std::getc(file);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(file);
  }
  if (c < '0' || c > '9') return false;
  long value = 0;
  for (; c >= '0' && c <= '9'; c = std::getc(file)) {
    if (value <= 100000) value = value * 10 + (c - '0');
  }
  if (c != EOF) std::ungetc(c, file);
  if (negative) value = -value;
  out = static_cast<int16_t>(value > INT16_MAX ? INT16_MAX : value < INT16_MIN ? INT16_MIN : value);
  return true;
}

// The first word of a line, as "%s" takes it, cut to fit its slot.
void copy_first_word(const char* line, char (&slot)[COLOUR_NAME_SLOT]) {
  while (*line && is_blank(static_cast<unsigned char>(*line))) ++line;
  size_t n = 0;
  while (line[n] && !is_blank(static_cast<unsigned char>(line[n])) && n < COLOUR_NAME_SLOT - 1) {
    slot[n] = line[n];
    ++n;
  }
  slot[n] = '\0';
}

void colour_names_splice() {
  for (size_t row = 0; row < COLOUR_SPLICE.size(); ++row) {
    MenuRecord* menu = video_menus[COLOUR_SPLICE[row].menu];
    if (!menu) continue;
    for (int i = 0; i < SPLICE_ITEMS; ++i) {
      const int item = COLOUR_SPLICE[row].first_item + i;
      menu->items[item][splice_base[row][i]] = '\0';
      menu_item_append(*menu, item, colour_temp_names[COLOUR_SPLICE[row].name]);
    }
  }
}

// Reads a file the screens want: a missing one is shown on the console as
// missing and given back as the file's name and the reason.
std::string required_file_read(const char* name, const char* missing, void (*read)(std::FILE*)) {
  std::FILE* file = data_file_open(name);
  if (!file) {
    const int error_number = errno;
    console_write(missing);
    return std::string(name) + ": " + system_reason(error_number);
  }
  read(file);
  std::fclose(file);
  return {};
}

}  // namespace

void menu_cursors_bind(const std::array<MenuRecord*, MENU_CURSOR_COUNT>& menus) {
  cursor_menus = menus;
  unbound_cursors = CURSOR_START;
}

void colour_names_bind(MenuRecord* video_menu1, MenuRecord* video_menu2) {
  video_menus = {video_menu1, video_menu2};
  for (size_t row = 0; row < COLOUR_SPLICE.size(); ++row) {
    const MenuRecord* menu = video_menus[COLOUR_SPLICE[row].menu];
    for (int i = 0; i < SPLICE_ITEMS; ++i) {
      splice_base[row][i] =
          menu ? strnlen(menu->items[COLOUR_SPLICE[row].first_item + i], MENU_ITEM_SIZE - 1) : 0;
    }
  }
}

void menu_cursors_load() {
  std::FILE* file = data_file_open(MENU_CURSORS_FILE);
  if (file) {
    menu_cursors_read(file);
    std::fclose(file);
  }
}

void menu_cursors_read(std::FILE* file) {
  for (int slot = 0; slot < MENU_CURSOR_COUNT; ++slot) {
    int16_t value = 0;
    if (!scan_decimal(file, value)) break;  // this one and the rest stay
    cursor_of(slot) = value;
  }
}

void menu_cursors_save() {
  const std::string text = cursors_text();
  // The file gets its seven lines whenever it holds anything else (missing,
  // short, spaced otherwise, other numbers), and is left alone when it holds
  // them already: a choice that changes nothing writes nothing.
  std::string on_disk;
  std::string error;
  if (regular_file_read(MENU_CURSORS_FILE, DATA_FILE_LIMIT, on_disk, error) == FileRead::read &&
      on_disk == text) {
    return;
  }
  // A failed write leaves the old file as it was, and is not reported; the
  // next save tries again.
  file_replace(MENU_CURSORS_FILE, text, error);
}

std::string vsr_intp_load() {
  for (int t = 0; t < 4; ++t) vsr_ref_fh[t] = vsr_ref_fv[t] = 0.0f;
  return required_file_read(VSR_INTP_FILE, "make [VSRINTP.DAT] !!!\n", vsr_intp_read);
}

void vsr_intp_read(std::FILE* file) {
  for (int t = 0; t < 4; ++t) {
    if (std::fscanf(file, "%f", &vsr_ref_fh[t]) != 1) break;
    if (std::fscanf(file, "%f", &vsr_ref_fv[t]) != 1) break;
  }
}

void colour_temp_names_load() {
  std::FILE* file = data_file_open(COLOUR_FILE);
  if (!file) {
    for (int k = 0; k < COLOUR_TEMP_COUNT; ++k) {
      std::snprintf(colour_temp_names[k], COLOUR_NAME_SLOT, "%s", DEFAULT_COLOUR_NAMES[k]);
    }
  } else {
    colour_temp_names_read(file);
    std::fclose(file);
  }
  colour_names_splice();
}

void colour_temp_names_read(std::FILE* file) {
  for (auto& name : colour_temp_names) name[0] = '\0';
  char line[DATA_LINE_LENGTH + 1];
  int taken = 0;
  while (taken < COLOUR_TEMP_COUNT && data_file_read_line(file, line, sizeof line)) {
    if (line[0] == '#') continue;
    // A line without a word still takes its slot, which stays empty.
    copy_first_word(line, colour_temp_names[taken++]);
  }
}

std::string eht_limit_load() {
  eht_limit = 0;
  return required_file_read(EHT_LIMIT_FILE, "make [EHT_LMT.DAT] !!!\n", eht_limit_read);
}

void eht_limit_read(std::FILE* file) {
  int16_t value = 0;
  if (scan_decimal(file, value)) eht_limit = value;
}
