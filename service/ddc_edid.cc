// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/ddc_edid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "service/give_up_report.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

// Where an address of the EDID block lies in it.
constexpr size_t in_block(uint16_t address) { return address - EDID_BLOCK_ADDRESS; }

// 79 characters and the Enter; a longer line leaves its field as it was.
constexpr size_t EDID_LINE_SIZE = 81;

// One answer: the number as the field takes it, and the number as typed
// (held at a bound far beyond every field), to tell when low bits were cut.
struct Answer {
  std::optional<uint32_t> value;
  int64_t typed = 0;
};

int64_t typed_whole(const char* line) {
  const char* p = line;
  while (*p != '\n' && *p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  constexpr int64_t BOUND = int64_t{1} << 40;
  int64_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = std::min(BOUND, value * 10 + (*p - '0'));
  }
  return negative ? -value : value;
}

// Reads one answer at column 35 of row; no value when it holds no number.
Answer ask(int16_t row) {
  goto_xy(35, row);
  char line[EDID_LINE_SIZE] = {};
  input_line(line);
  if (line[EDID_LINE_SIZE - 1] == '\n') return {};
  return {typed_decimal(line), typed_whole(line)};
}

// "; low bits kept: year 2232": each typed field stored other than typed
// (only the low bits of a number fit its bytes), with what is stored now.
std::string cut_fields(const Answer (&answers)[3], const EdidIdentity& stored) {
  const char* const names[3] = {"serial", "week", "year"};
  const int64_t shown[3] = {stored.serial(), stored.week(), stored.year()};
  std::string text;
  for (int i = 0; i < 3; ++i) {
    if (!answers[i].value || answers[i].typed == shown[i]) continue;
    text += text.empty() ? "; low bits kept: " : " ";
    text += std::string(names[i]) + " " + std::to_string(shown[i]);
  }
  return text;
}

}  // namespace

// Unsigned arithmetic wraps by definition, so a long run of digits is harmless: 4294967296 ends as
// 0. Text after the digits is ignored, so "+42 weeks" gives 42.
std::optional<uint32_t> typed_decimal(const char* line) {
  const char* p = line;
  while (*p != '\n' && *p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // An empty line, a word and a sign without digits all end here, which keeps "no number" distinct
  // from a typed 0.
  if (!std::isdigit(static_cast<unsigned char>(*p))) return std::nullopt;
  uint32_t value = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) value = value * 10 + (*p - '0');
  // Subtracting from 0u gives the two's complement pattern: -1 becomes 0xFFFFFFFF.
  return negative ? 0u - value : value;
}

uint8_t edid_block_sum(const EdidBlock& block) {
  // 128 bytes of at most 255 add up to 32640 at the most, so nothing is lost before the cast keeps
  // the sum modulo 256.
  unsigned sum = 0;
  for (uint8_t b : block) sum += b;
  return static_cast<uint8_t>(sum);
}

std::string edid_block_text(const EdidBlock& block) {
  constexpr uint8_t HEADER[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::string text;
  char line[128];
  // A bad header changes only this line of text; the fields below are decoded all the same.
  const bool header_ok = std::memcmp(block.data(), HEADER, sizeof HEADER) == 0;
  std::snprintf(line, sizeof line, "Header:        %s (%02x %02x %02x %02x %02x %02x %02x %02x)\n",
                header_ok ? "valid" : "not an EDID header", block[0], block[1], block[2], block[3],
                block[4], block[5], block[6], block[7]);
  text += line;
  // Three letters of five bits each, 1 for A, high byte first.
  const unsigned id = block[8] << 8 | block[9];
  char letters[4];
  for (int i = 0; i < 3; ++i) {
    // Shifts of 10, 5 and 0 pick the groups and leave bit 15 out. Bytes 04 43 make 0x0443, which
    // splits into 1, 2, 3 and reads ABC; 0 and 27 to 31 have no letter and show as ?.
    const unsigned code = (id >> (10 - 5 * i)) & 0x1F;
    letters[i] = code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1) : '?';
  }
  letters[3] = '\0';
  std::snprintf(line, sizeof line, "Manufacturer:  %s\n", letters);
  text += line;
  // Low byte first, unlike the manufacturer: bytes 34 12 give 0x1234, or 4660.
  const unsigned product = block[10] | block[11] << 8;
  std::snprintf(line, sizeof line, "Product code:  %u (0x%04x)\n", product, product);
  text += line;
  // Going through EdidIdentity makes this text and the setting screen decode the six bytes alike.
  EdidIdentity identity;
  std::copy_n(block.begin() + in_block(EDID_SERIAL_ADDRESS), EDID_FIELD_BYTES,
              identity.bytes.begin());
  std::snprintf(line, sizeof line, "Serial number: %lu\n",
                static_cast<unsigned long>(identity.serial()));
  text += line;
  std::snprintf(line, sizeof line, "Made in:       week %u of %u\n",
                static_cast<unsigned>(identity.week()), static_cast<unsigned>(identity.year()));
  text += line;
  std::snprintf(line, sizeof line, "EDID version:  %u.%u\n", block[18], block[19]);
  text += line;
  // The sum takes in the checksum byte itself. When it is not 0 it is the excess to take off:
  // checksum 0x20 with sum 0x05 should be 0x1b.
  const uint8_t sum = edid_block_sum(block);
  const uint8_t checksum = block[in_block(EDID_CHECKSUM_ADDRESS)];
  if (sum == 0) {
    std::snprintf(line, sizeof line, "Checksum:      0x%02x (valid)\n", checksum);
  } else {
    std::snprintf(line, sizeof line, "Checksum:      0x%02x (wrong, should be 0x%02x)\n", checksum,
                  static_cast<uint8_t>(checksum - sum));
  }
  text += line;
  return text;
}

uint32_t EdidIdentity::serial() const {
  // The top byte is widened before its shift, since from 0x80 up a promoted int would run into the
  // sign bit. Bytes 39 30 00 00 give 0x3039, or 12345.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

EdidIdentity edid_identity_read() {
  EdidIdentity identity;
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    const EepromRead read = eeprom_read_result(EDID_SERIAL_ADDRESS + i, 0xFF);
    identity.bytes[i] = static_cast<uint8_t>(read.value);
    identity.unread[i] = read.result.given_up();
  }
  return identity;
}

EdidStoreOutcome edid_identity_store(const EdidIdentity& identity, const EdidChanges& changes,
                                     bool stop_at_give_up) {
  const uint32_t serial = changes.serial.value_or(identity.serial());
  const uint32_t week = changes.week.value_or(identity.week());
  const uint32_t year = changes.year.value_or(identity.year());
  const std::array<uint8_t, EDID_FIELD_BYTES> values = {
      static_cast<uint8_t>(serial),       static_cast<uint8_t>(serial >> 8),
      static_cast<uint8_t>(serial >> 16), static_cast<uint8_t>(serial >> 24),
      static_cast<uint8_t>(week),         static_cast<uint8_t>(year - EDID_YEAR_OFFSET),
  };
  const std::array<bool, EDID_FIELD_BYTES> typed = {
      changes.serial.has_value(), changes.serial.has_value(), changes.serial.has_value(),
      changes.serial.has_value(), changes.week.has_value(),   changes.year.has_value(),
  };

  EdidStoreOutcome outcome;
  outcome.values = values;
  // The fields' reads given up in edid_identity_read count with the store's.
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    if (identity.unread[i]) outcome.failures.reads.set(EDID_SERIAL_ADDRESS + i);
  }
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    // A byte the link could not read stands as ff: written back untyped, it
    // would overwrite the monitor's own value with that stand-in.
    if (identity.unread[i] && !typed[i]) {
      ++outcome.kept;
      continue;
    }
    outcome.failures += eeprom_write(EDID_SERIAL_ADDRESS + i, 0xFF, values[i]);
    if (stop_at_give_up && outcome.failures.writes.any()) {
      outcome.sum_unread = outcome.stopped = true;
      return outcome;
    }
  }

  // The checksum pass reads the block as it now stands.
  EepromFailures checksum_pass;
  unsigned sum = 0;
  for (uint16_t a = EDID_BLOCK_ADDRESS; a < EDID_CHECKSUM_ADDRESS; ++a) {
    const EepromRead read = eeprom_read_result(a, 0xFF);
    sum += read.value;
    checksum_pass += read.result;
    if (stop_at_give_up && checksum_pass.reads.any()) {
      outcome.stopped = true;
      break;
    }
  }
  // A sum over stand-ins would make a wrong checksum: then it is not written.
  outcome.sum_unread = checksum_pass.reads.any();
  outcome.checksum = static_cast<uint8_t>(0u - sum);
  if (!outcome.sum_unread) {
    checksum_pass += eeprom_write(EDID_CHECKSUM_ADDRESS, 0xFF, outcome.checksum);
  }
  outcome.failures += checksum_pass;
  return outcome;
}

void ddc_edid_setting() {
  clear_screen();
  screen_help_show(HelpScreen::ddc_edid);
  const EdidIdentity identity = edid_identity_read();

  console_write("<< DDC EDID Data Setting >>\n");
  console_write("\n");
  console_printf(" ID Serial Number     %10lu >\n", static_cast<unsigned long>(identity.serial()));
  console_printf(" Week of Manufacture  %10u >\n", static_cast<unsigned>(identity.week()));
  console_printf(" Year of Manufacture  %10u >\n", static_cast<unsigned>(identity.year()));

  EdidChanges changes;
  const Answer answers[3] = {ask(3), ask(4), ask(5)};
  changes.serial = answers[0].value;
  if (auto v = answers[1].value) changes.week = *v & 0xFFFF;  // "%d": a 16-bit number
  if (auto v = answers[2].value) changes.year = *v & 0xFFFF;

  const EdidStoreOutcome outcome = edid_identity_store(identity, changes);
  EdidIdentity stored;
  stored.bytes = outcome.values;
  const std::string cut = cut_fields(answers, stored);
  char checksum[3];
  std::snprintf(checksum, sizeof checksum, "%02x", outcome.checksum);
  // A write the link gave up on wrote nothing: the note says which part.
  bool fields_lost = false;
  for (int i = 0; i < EDID_FIELD_BYTES; ++i) {
    fields_lost = fields_lost || outcome.failures.writes.test(EDID_SERIAL_ADDRESS + i);
  }
  const bool sum_lost = outcome.failures.writes.test(EDID_CHECKSUM_ADDRESS);
  std::string note = fields_lost                      ? "EDID fields written in part"
                     : outcome.sum_unread || sum_lost ? "EDID fields written"
                                                      : "EDID written";
  if (outcome.sum_unread) {
    note += ", checksum not written";
  } else {
    note += std::string(", checksum ") + checksum + (sum_lost ? " not written" : "");
  }
  action_note(with_give_ups(note + cut, outcome.failures));
  if (!outcome.failures.any()) return;
  goto_xy(1, 7);
  give_up_report(outcome.failures);
  if (outcome.kept) {
    console_printf(" %d UNREAD FIELD BYTE%s LEFT UNTOUCHED\n", outcome.kept,
                   outcome.kept == 1 ? "" : "S");
  }
  if (outcome.sum_unread) {
    console_write(" CHECKSUM AT 37f NOT WRITTEN: THE BLOCK COULD NOT BE READ !!\n");
  }
  wait_any_key();
}
