#include "shell/startup.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "platform/console.h"
#include "shell/screen_help.h"

namespace {

struct AdjpcRow {
  const char* value;
  int16_t type;
};

// ADJPC values, compared whole and case-sensitively; anything else proposes COM1.
constexpr std::array<AdjpcRow, 4> ADJPC_TYPES = {{
    {"PC98", 0},
    {"DOSV", 1},
    {"DOSV1", 1},
    {"DOSV2", 2},
}};
constexpr int16_t ADJPC_OTHER_TYPE = 1;

// How a proposed type is shown, by 0-based type.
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

int16_t adjpc_type(const std::string& value) {
  return adjpc_named_type(value).value_or(ADJPC_OTHER_TYPE);
}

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

}  // namespace

int16_t leading_decimal(const char* text) {
  while (*text && is_blank(static_cast<unsigned char>(*text))) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    if (value <= 100000) value = value * 10 + (*text - '0');
  }
  return saturate16(negative ? -value : value);
}

int16_t read_typed_number() {
  int c = console_line_getc();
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

std::optional<int16_t> adjpc_named_type(const std::string& value) {
  for (const auto& row : ADJPC_TYPES) {
    if (value == row.value) return row.type;
  }
  return std::nullopt;
}

void pc_type_select() {
  clear_screen();
  screen_help_show(HelpScreen::pc_type);

  bool proposal_taken = false;
  if (const auto adjpc = platform_getenv("ADJPC")) {
    const int16_t proposed = adjpc_type(*adjpc);
    console_printf("\n\nPC Type is %s", PC_TYPE_SHOWN[proposed]);
    console_write("If you change PC Type, Hit any key.\n");
    if (countdown_runs_out()) {
      pc_type = proposed;  // the command-line value is overridden
      proposal_taken = true;
    }
  }

  if (!proposal_taken) {
    int16_t answer = pc_type;
    if (answer < 1 || answer > 3) {
      for (const char* line : PC_TYPE_PROMPT) console_write(line);
      answer = read_typed_number();
    }
    console_discard_begun_line();
    // No range test: an answer outside 1..3 runs on the PC-9801 row.
    pc_type = static_cast<int16_t>(answer - 1);
  }

  link_set_profile(port_profile_for(pc_type));
}

bool chassis_check(bool* never_answered) {
  uint16_t value = 0;
  const bool gave_up = monitor_read(IDENTITY_READ, CHASSIS_WORD, value) != 0;
  if (never_answered) *never_answered = gave_up;
  return value == CHASSIS_ID;
}

void chassis_refuse(bool never_answered) {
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
