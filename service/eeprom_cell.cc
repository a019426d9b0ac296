#include "service/eeprom_cell.h"

#include <cstdio>

#include "console/screen.h"
#include "link/eeprom.h"
#include "platform/console.h"
#include "service/eeprom_image.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"

namespace {

// Lines up to 79 characters are read whole: cut at a few characters, a long
// address would silently name another one. Longer lines hold no number.
constexpr size_t CELL_LINE_SIZE = 81;

constexpr const char* DUMP_SECOND_HEADER =
    "\n   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
constexpr const char* DUMP_SECOND_RULE = "  ---+------------------------------------------------";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool overlong(const char* line) { return line[CELL_LINE_SIZE - 1] == '\n'; }

// Addresses beyond 16 bits lie outside the EEPROM all the same.
uint16_t as_address(uint32_t number) {
  return number > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(number);
}

// The address of a typed line, or a message and a key wait when there is none.
std::optional<uint16_t> typed_address(const char* line) {
  const std::optional<uint32_t> number = overlong(line) ? std::nullopt : typed_hex(line);
  if (!number) {
    console_write(" NOT A HEXADECIMAL ADDRESS !!\n");
    wait_any_key();
    return std::nullopt;
  }
  return as_address(*number);
}

}  // namespace

std::optional<uint32_t> typed_hex(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hex_digit(p[2]) >= 0) p += 2;
  if (hex_digit(*p) < 0) return std::nullopt;
  uint64_t value = 0;
  for (; hex_digit(*p) >= 0; ++p) {
    value = value * 16 + hex_digit(*p);
    if (value > 0xFFFFFFFF) value = 0xFFFFFFFF;
  }
  return static_cast<uint32_t>(value);
}

void eeprom_cell_read() {
  screen_help_show(HelpScreen::cell_read);
  char line[CELL_LINE_SIZE] = {};
  console_write("input address > 0x");
  // Enter alone leaves at once, as it does in the write entry.
  if (!input_line_nonempty(line)) return;
  const std::optional<uint16_t> address = typed_address(line);
  if (!address) return;
  console_printf("data = 0x%x\n", eeprom_read(*address, 0xFF));
  wait_any_key();
}

void eeprom_cell_write() {
  screen_help_show(HelpScreen::cell_write);
  char line[CELL_LINE_SIZE] = {};
  console_write("input address > 0x");
  if (!input_line_nonempty(line)) return;
  const std::optional<uint16_t> address = typed_address(line);
  if (!address) return;
  const uint16_t old = eeprom_read(*address, 0xFF);
  console_printf("Old data : 0x%x  ->  New data : 0x", old);
  char value_line[CELL_LINE_SIZE] = {};
  if (!input_line_nonempty(value_line)) return;
  // A line without a number writes the old value back.
  const std::optional<uint32_t> typed = overlong(value_line) ? std::nullopt : typed_hex(value_line);
  const uint16_t value = typed ? static_cast<uint16_t>(*typed & 0xFF) : old;
  action_begin();
  eeprom_write(*address, 0xFF, value);
  char done[48];
  std::snprintf(done, sizeof done, "wrote %02x to EEPROM %03x (was %02x)", value, *address, old);
  action_note(with_give_ups(done, eeprom_failures()));
}

void eeprom_dump_all() {
  screen_help_show(HelpScreen::dump);
  console_write(IMAGE_SCREEN_HEADER);
  console_write(IMAGE_SCREEN_RULE);
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
    if (a == 0x100 || a == 0x200 || a == 0x300) {
      wait_any_key();
      console_write(DUMP_SECOND_HEADER);
      console_write(DUMP_SECOND_RULE);
    }
    const uint16_t v = eeprom_read(a, 0xFF);
    if (a % 16 == 0) console_printf("\n%3x|", a);
    console_printf(" %2x", v);
  }
  wait_any_key();
}
