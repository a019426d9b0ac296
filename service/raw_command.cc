// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/raw_command.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "console/hex_scan.h"
#include "console/screen.h"
#include "link/link.h"
#include "shell/action_note.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

constexpr uint16_t LEAVE_COMMAND = 0xFF;
// Commands below this go out as writes, the rest as reads; signed, so that
// 0x8000 and above are writes too.
constexpr int16_t FIRST_READ_COMMAND = 0x40;

// One of the three numbers; a line without a number keeps the previous one.
struct Field {
  uint16_t value = 0;
  bool set = false;  // false until a number was typed on this visit
};

// Asks until the line gives a number, or holds none and a previous number
// stands. An overlong line, a number wider than 16 bits, or a first line
// without a number would send something not typed: the question comes again.
void ask(const char* prompt, Field& field) {
  for (;;) {
    console_write(prompt);
    char line[RAW_LINE_LENGTH + 3];
    input_line(line);
    int length = 0;
    while (line[length] != '\n') ++length;
    if (length > RAW_LINE_LENGTH) continue;
    const HexScan scan = hex_scan_answer(line, 0xFFFF, HexOverflow::refuse);
    if (scan.result == HexScan::too_large) continue;
    if (scan.result == HexScan::number) {
      field.value = static_cast<uint16_t>(scan.value);
      field.set = true;
      return;
    }
    if (field.set) return;
  }
}

// "parameter a1", or "parameter a1 (1a1 cut to its low byte)": what went out.
std::string sent_parameter(uint16_t parameter) {
  const unsigned sent = parameter & LINK_PARAMETER_MASK;
  char text[48];
  if (sent == parameter) {
    std::snprintf(text, sizeof text, "parameter %x", sent);
  } else {
    std::snprintf(text, sizeof text, "parameter %x (%x cut to its low byte)", sent,
                  static_cast<unsigned>(parameter));
  }
  return text;
}

}  // namespace

void raw_command_screen() {
  Field command;
  Field parameter;
  Field value;
  for (;;) {
    clear_screen();
    screen_help_show(HelpScreen::raw_command);
    ask("Command No. -> 0x", command);
    if (command.value == LEAVE_COMMAND) return;
    ask("Command Parameter -> 0x", parameter);
    if (static_cast<int16_t>(command.value) < FIRST_READ_COMMAND) {
      ask("Data -> 0x", value);
      const bool sent = monitor_write(command.value, parameter.value, value.value) == 0;
      char note[120];
      std::snprintf(
          note, sizeof note, "%s command %x, %s, data %x",
          sent ? "sent" : "not sent (the link gave up):", static_cast<unsigned>(command.value),
          sent_parameter(parameter.value).c_str(), static_cast<unsigned>(value.value));
      action_note(note);
      continue;
    }
    uint16_t data = 0;
    const bool answered = monitor_read(command.value, parameter.value, data) == 0;
    console_printf("read data = %4x", static_cast<unsigned>(data));
    char note[120];
    std::snprintf(note, sizeof note, "%s command %x, %s%s", answered ? "read" : "no answer to",
                  static_cast<unsigned>(command.value), sent_parameter(parameter.value).c_str(),
                  answered ? "" : ": the data shown is no reading");
    action_note(note);
    screen_help_show(HelpScreen::raw_read);
    wait_return();
  }
}
