// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_cell.h"

#include <cstdio>
#include <optional>

#include "console/hex_scan.h"
#include "console/screen.h"
#include "link/eeprom.h"
#include "service/eeprom_image.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

// Lines up to 79 characters are read whole: cut at a few characters, a long
// address would silently name another one. Longer lines hold no number.
constexpr size_t CELL_LINE_SIZE = 81;

constexpr const char* DUMP_SECOND_HEADER =
    "\n   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
constexpr const char* DUMP_SECOND_RULE = "  ---+------------------------------------------------";

bool overlong(const char* line) { return line[CELL_LINE_SIZE - 1] == '\n'; }

// The number "%x" takes from a typed line, held at limit; nothing when the
// line holds none or is overlong.
std::optional<uint32_t> typed_number(const char* line, uint32_t limit) {
  if (overlong(line)) return std::nullopt;
  const HexScan scan = hex_scan_answer(line, limit, HexOverflow::saturate);
  if (scan.result != HexScan::number) return std::nullopt;
  return scan.value;
}

// The address of a typed line, or a message and a key wait when there is none.
std::optional<uint16_t> typed_address(const char* line) {
  // Addresses beyond 16 bits lie outside the EEPROM all the same.
  const std::optional<uint32_t> number = typed_number(line, 0xFFFF);
  if (!number) {
    console_write(" NOT A HEXADECIMAL ADDRESS !!\n");
    wait_any_key();
    return std::nullopt;
  }
  return static_cast<uint16_t>(*number);
}

// Asks for the address; nothing when Enter alone leaves at once, or after
// the message for a line without one.
std::optional<uint16_t> ask_address() {
  char line[CELL_LINE_SIZE] = {};
  console_write("input address > 0x");
  if (!input_line_nonempty(line)) return std::nullopt;
  return typed_address(line);
}

}  // namespace

void eeprom_cell_read() {
  screen_help_show(HelpScreen::cell_read);
  const std::optional<uint16_t> address = ask_address();
  if (!address) return;
  console_printf("data = 0x%x\n", eeprom_read(*address, 0xFF));
  wait_any_key();
}

void eeprom_cell_write() {
  screen_help_show(HelpScreen::cell_write);
  const std::optional<uint16_t> address = ask_address();
  if (!address) return;
  const EepromRead old_read = eeprom_read_result(*address, 0xFF);
  const uint16_t old = old_read.value;
  console_printf("Old data : 0x%x  ->  New data : 0x", old);
  char value_line[CELL_LINE_SIZE] = {};
  if (!input_line_nonempty(value_line)) return;
  // A line without a number writes the old value back; of a number's 32
  // bits ("%x" keeps them all) the low 8 are written.
  const std::optional<uint32_t> typed = typed_number(value_line, 0xFFFFFFFF);
  char done[96];
  if (!typed && old_read.result.given_up()) {
    // The old byte shown is the link's stand-in: written back, it would
    // replace the EEPROM's own byte.
    std::snprintf(done, sizeof done,
                  "nothing written to EEPROM %03x: its old byte could not be read", *address);
    action_note(done);
    return;
  }
  const uint16_t value = typed ? static_cast<uint16_t>(*typed & 0xFF) : old;
  const EepromResult written = eeprom_write(*address, 0xFF, value);
  if (*address >= EEPROM_SIZE) {
    // The write is dropped below, and the old byte shown is no byte's.
    std::snprintf(done, sizeof done, "nothing written: %03x is past the EEPROM's last byte %03x",
                  *address, EEPROM_SIZE - 1);
    action_note(done);
    return;
  }
  if (written.given_up()) {
    std::snprintf(done, sizeof done, "%02x not written to EEPROM %03x: the link gave up", value,
                  *address);
  } else if (old_read.result.given_up()) {
    // The old byte shown is what the link left, not the EEPROM's.
    std::snprintf(done, sizeof done, "wrote %02x to EEPROM %03x (the old byte could not be read)",
                  value, *address);
  } else {
    std::snprintf(done, sizeof done, "wrote %02x to EEPROM %03x (was %02x)", value, *address, old);
  }
  action_note(done);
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
