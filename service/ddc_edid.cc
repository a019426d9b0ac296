#include "service/ddc_edid.h"

#include <array>
#include <cctype>

#include "console/screen.h"
#include "link/eeprom.h"
#include "platform/console.h"
#include "service/give_up_report.h"

namespace {

// Serial (4 bytes, least significant first), then week and year of manufacture.
constexpr uint16_t SERIAL_ADDRESS = EDID_BLOCK_ADDRESS + 0x0C;
constexpr uint16_t CHECKSUM_ADDRESS = EDID_BLOCK_ADDRESS + 0x7F;
constexpr int FIELD_BYTES = 6;  // 0x30C..0x311

// 79 characters and the Enter; a longer line leaves its field as it was.
constexpr size_t EDID_LINE_SIZE = 81;

// Reads one answer at column 35 of row; nothing when it holds no number.
std::optional<uint32_t> ask(int16_t row) {
  goto_xy(35, row);
  char line[EDID_LINE_SIZE] = {};
  input_line(line);
  if (line[EDID_LINE_SIZE - 1] == '\n') return std::nullopt;
  return typed_decimal(line);
}

}  // namespace

std::optional<uint32_t> typed_decimal(const char* line) {
  const char* p = line;
  while (*p != '\n' && *p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
  uint32_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) value = value * 10 + (*p - '0');
  return negative ? 0u - value : value;
}

void ddc_edid_setting() {
  clear_screen();
  eeprom_failures_reset();
  std::array<uint8_t, FIELD_BYTES> bytes{};
  for (int i = 0; i < FIELD_BYTES; ++i) {
    bytes[i] = static_cast<uint8_t>(eeprom_read(SERIAL_ADDRESS + i, 0xFF));
  }
  const std::bitset<EEPROM_SIZE> unread = eeprom_failures().reads;
  uint32_t serial =
      bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  uint32_t week = bytes[4];
  uint32_t year = bytes[5] + EDID_YEAR_OFFSET;

  console_write("<< DDC EDID Data Setting >>\n");
  console_write("\n");
  console_printf(" ID Serial Number     %10lu >\n", static_cast<unsigned long>(serial));
  console_printf(" Week of Manufacture  %10u >\n", static_cast<unsigned>(week));
  console_printf(" Year of Manufacture  %10u >\n", static_cast<unsigned>(year));

  std::array<bool, FIELD_BYTES> typed{};
  if (auto v = ask(3)) {
    serial = *v;
    typed[0] = typed[1] = typed[2] = typed[3] = true;
  }
  if (auto v = ask(4)) {
    week = *v & 0xFFFF;  // "%d": a 16-bit number
    typed[4] = true;
  }
  if (auto v = ask(5)) {
    year = *v & 0xFFFF;
    typed[5] = true;
  }

  const std::array<uint8_t, FIELD_BYTES> values = {
      static_cast<uint8_t>(serial),       static_cast<uint8_t>(serial >> 8),
      static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 24),
      static_cast<uint8_t>(week),         static_cast<uint8_t>(year - EDID_YEAR_OFFSET),
  };
  int kept = 0;
  for (int i = 0; i < FIELD_BYTES; ++i) {
    const uint16_t address = SERIAL_ADDRESS + i;
    // A byte the link could not read stands as ff: written back untyped, it
    // would overwrite the monitor's own value with that stand-in.
    if (unread.test(address) && !typed[i]) {
      ++kept;
      continue;
    }
    eeprom_write(address, 0xFF, values[i]);
  }

  // The checksum pass reads the block as it now stands.
  EepromFailures failures = eeprom_failures();
  eeprom_failures_reset();
  unsigned sum = 0;
  for (uint16_t a = EDID_BLOCK_ADDRESS; a < CHECKSUM_ADDRESS; ++a) sum += eeprom_read(a, 0xFF);
  // A sum over stand-ins would make a wrong checksum: then it is not written.
  const bool sum_unread = eeprom_failures().reads.any();
  if (!sum_unread) eeprom_write(CHECKSUM_ADDRESS, 0xFF, (0u - sum) & 0xFF);
  failures.reads |= eeprom_failures().reads;
  failures.writes |= eeprom_failures().writes;

  if (!failures.any()) return;
  goto_xy(1, 7);
  give_up_report(failures);
  if (kept) console_printf(" %d UNREAD FIELD BYTE%s LEFT UNTOUCHED\n", kept, kept == 1 ? "" : "S");
  if (sum_unread) console_write(" CHECKSUM AT 37f NOT WRITTEN: THE BLOCK COULD NOT BE READ !!\n");
  wait_any_key();
}
