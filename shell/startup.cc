// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "platform/environment.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

// An ADJPC value outside the table proposes COM1.
constexpr PcType ADJPC_OTHER_TYPE = PcType::com1;

// How a proposed type is shown, in PcType order.
constexpr std::array<const char*, 3> PC_TYPE_SHOWN = {
    " PC98 .\n",
    " DOSV (com1).\n",
    " DOSV (com2).\n",
};

constexpr const char* PC_TYPE_PROMPT[] = {
    "\n\nSelect your PC Type.\n",      "         1.PC9801\n", "         2.IBM PC (COM1 port)\n",
    "         3.IBM PC (COM2 port)\n", " input number > ",
};

constexpr int COUNTDOWN_SECONDS = 10;

// True when the countdown ran out, false when a key stopped it. The key is
// left waiting: the prompt's read sees it first.
bool countdown_runs_out() {
  const int64_t t0 = console_now_seconds();
  const int64_t end = t0 + COUNTDOWN_SECONDS;
  int64_t shown = t0 - 1;
  for (int64_t now = t0; now < end; now = console_now_seconds()) {
    if (now != shown) {
      console_printf("    Please Wait %d sec.     \r", static_cast<int>(end - now));
      shown = now;
    }
    // Sleeps until the next second or a key; a key ends the countdown.
    if (console_wait_key_until(now + 1)) {
      console_discard_begun_line();
      return false;
    }
  }
  return true;
}

int16_t saturate16(long value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

bool is_blank(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// One decimal number as "%d" reads it, c being its first character.
int16_t typed_number(int c) {
  while (is_blank(c)) c = console_line_getc();
  auto next = [] {
    try {
      return console_line_getc();
    } catch (const InputEnded&) {
      return -1;
    }
  };
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = next();
  }
  if (c < '0' || c > '9') return -1;
  long value = 0;
  for (; c >= '0' && c <= '9'; c = next()) {
    if (value <= 100000) value = value * 10 + (c - '0');  // saturates below
  }
  return saturate16(negative ? -value : value);
}

bool begins_number(int c) { return is_blank(c) || c == '+' || c == '-' || (c >= '0' && c <= '9'); }

}  // namespace

int16_t read_typed_number() { return typed_number(console_line_getc()); }

PcType pc_type_select(std::optional<PcType> command_line) {
  clear_screen();
  screen_help_show(HelpScreen::pc_type);

  std::optional<PcType> type = command_line;
  bool key_ahead = false;
  if (const auto adjpc = platform_getenv("ADJPC")) {
    const PcType proposed = pc_type_of_adjpc(*adjpc).value_or(ADJPC_OTHER_TYPE);
    console_printf("\n\nPC Type is %s", PC_TYPE_SHOWN[static_cast<size_t>(proposed)]);
    console_write("If you change PC Type, Hit any key.\n");
    screen_help_show(HelpScreen::pc_type_countdown);
    if (countdown_runs_out()) {
      type = proposed;  // the command line is overridden
    } else {
      key_ahead = true;
    }
    screen_help_show(HelpScreen::pc_type);
  }

  // Asked again until the answer names a type: any other number would run
  // the link on the PC-9801's ports, which on a PC are the DMA controller's.
  while (!type) {
    for (const char* line : PC_TYPE_PROMPT) console_write(line);
    int c = console_line_getc();
    // The key that stopped the countdown begins the answer only when it can
    // begin a number; any other would turn the "2" typed after it into "x2".
    if (key_ahead && !begins_number(c)) c = console_line_getc();
    key_ahead = false;
    type = pc_type_numbered(typed_number(c));
    console_discard_begun_line();
  }
  pc_type_settle(*type);
  return *type;
}

bool chassis_check(bool* never_answered) {
  uint16_t value = 0;
  const bool gave_up = monitor_read(IDENTITY_READ, CHASSIS_WORD, value) != 0;
  if (never_answered) *never_answered = gave_up;
  return value == CHASSIS_ID;
}

void chassis_refuse(bool never_answered) {
  screen_help_show(HelpScreen::chassis_refused);
  console_write("This monitor is not an FQ36 chassis. All further activity has been prevented.\n");
  // The refusal alone would have a good monitor condemned for a cable or port fault.
  if (never_answered && console_on_terminal()) {
    console_printf("%s\n", SILENT_MONITOR_HINT);
  } else if (never_answered) {
    console_flush();
    std::fprintf(stderr, "fq36adj: %s\n", SILENT_MONITOR_HINT);
  }
  try {
    while (console_line_getc() != '\n') {
    }
  } catch (const InputEnded&) {
    // Nobody is there to press Enter: the refusal stands all the same.
  }
}
