#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "console/screen.h"
#include "link/link.h"
#include "platform/script_console.h"

namespace {

constexpr const char* PROMPT =
    "\n\nSelect your PC Type.\n"
    "         1.PC9801\n"
    "         2.IBM PC (COM1 port)\n"
    "         3.IBM PC (COM2 port)\n"
    " input number > ";

std::string countdown_text() {
  std::string text;
  for (int s = 10; s >= 1; --s) {
    text += "    Please Wait " + std::to_string(s) + " sec.     \r";
  }
  return text;
}

// Runs pc_type_select with the command-line number, ADJPC and a key script.
struct Selection {
  int16_t type;
  std::string screen;
  size_t unread;
  uint16_t status_port;
  int64_t clock;  // the script clock starts at 1000
};

Selection select(int16_t argument, std::optional<std::string> adjpc, const std::string& keys) {
  if (adjpc) {
    setenv("ADJPC", adjpc->c_str(), 1);
  } else {
    unsetenv("ADJPC");
  }
  ScriptConsole console(keys);
  console_install(&console);
  link_set_profile(PORT_PROFILES[1]);
  pc_type = argument;
  pc_type_select();
  console.flush();
  console_install(nullptr);
  unsetenv("ADJPC");
  return {pc_type, console.output(), console.unread(), link_profile.status_port, console.clock};
}

TEST(PcTypeSelect, AdjpcProposalTakenWhenTheCountdownRunsOut) {
  struct Case {
    const char* adjpc;
    int16_t type;
    const char* shown;
    uint16_t status_port;
  };
  const Case cases[] = {
      {"PC98", 0, " PC98 .\n", 0x33},         {"DOSV", 1, " DOSV (com1).\n", 0x3FE},
      {"DOSV1", 1, " DOSV (com1).\n", 0x3FE}, {"DOSV2", 2, " DOSV (com2).\n", 0x2FE},
      {"pc98", 1, " DOSV (com1).\n", 0x3FE},  {"dosv2", 1, " DOSV (com1).\n", 0x3FE},
      {"", 1, " DOSV (com1).\n", 0x3FE},      {"IBM", 1, " DOSV (com1).\n", 0x3FE},
  };
  for (const auto& c : cases) {
    // The argument (3, COM2) is overridden by the proposal; no prompt.
    const Selection got = select(3, c.adjpc, "");
    EXPECT_EQ(got.type, c.type) << c.adjpc;
    EXPECT_EQ(got.status_port, c.status_port) << c.adjpc;
    EXPECT_EQ(got.screen, std::string("\x1b[2J\n\nPC Type is ") + c.shown +
                              "If you change PC Type, Hit any key.\n" + countdown_text())
        << c.adjpc;
    EXPECT_EQ(got.clock, 1010) << "ends when the clock reaches t0 + 10";
  }
}

TEST(PcTypeSelect, KeyDuringCountdownWithArgumentTakesTheArgumentAndKeepsTheKey) {
  const Selection got = select(3, "PC98", "x");
  EXPECT_EQ(got.type, 2);
  EXPECT_EQ(got.status_port, 0x2FE);
  EXPECT_EQ(got.screen,
            "\x1b[2J\n\nPC Type is  PC98 .\nIf you change PC Type, Hit any key.\n"
            "    Please Wait 10 sec.     \r");
  EXPECT_EQ(got.clock, 1000);
  EXPECT_EQ(got.unread, 1u);  // the key that stopped the countdown is still there
}

TEST(PcTypeSelect, KeyDuringCountdownWithoutArgumentPrompts) {
  // The key that stopped the countdown is the first character the prompt reads.
  const Selection got = select(0, "DOSV", "3\nrest");
  EXPECT_EQ(got.type, 2);
  EXPECT_EQ(got.screen,
            "\x1b[2J\n\nPC Type is  DOSV (com1).\nIf you change PC Type, Hit any key.\n"
            "    Please Wait 10 sec.     \r" +
                std::string(PROMPT));
  EXPECT_EQ(got.unread, 4u);
}

TEST(PcTypeSelect, ArgumentInRangeNeedsNoPrompt) {
  const struct {
    int16_t argument;
    int16_t type;
    uint16_t status_port;
  } cases[] = {{1, 0, 0x33}, {2, 1, 0x3FE}, {3, 2, 0x2FE}};
  for (const auto& c : cases) {
    const Selection got = select(c.argument, std::nullopt, "keys");
    EXPECT_EQ(got.type, c.type);
    EXPECT_EQ(got.status_port, c.status_port);
    EXPECT_EQ(got.screen, "\x1b[2J");
    EXPECT_EQ(got.unread, 4u);
  }
}

TEST(PcTypeSelect, PromptAnswers) {
  const struct {
    int16_t argument;
    const char* typed;
    int16_t type;
    uint16_t status_port;
    size_t unread;  // what is left after the answer's line
  } cases[] = {
      {0, "1\n", 0, 0x33, 0},
      {0, "2\nnext", 1, 0x3FE, 4},
      {4, "3\n", 2, 0x2FE, 0},
      {-1, "4\n", 3, 0x33, 0},  // out of range: the PC-9801 row
      {0, "0\n", -1, 0x33, 0},
      {0, "x\nnext", -2, 0x33, 4},         // not a number
      {0, "  -4junk\nnext", -5, 0x33, 4},  // the rest of the line is dropped
      {0, "\n\n  +2\n", 1, 0x3FE, 0},      // blank lines are skipped as white space
      {0, "-\nnext", -2, 0x33, 4},
      {0, "99999999\n", 32766, 0x33, 0},  // saturated, never wrapped into 1..3
      {0, "65538\n", 32766, 0x33, 0},
      {0, "2", 1, 0x3FE, 0},  // input ends after the digits
  };
  for (const auto& c : cases) {
    const Selection got = select(c.argument, std::nullopt, c.typed);
    EXPECT_EQ(got.type, c.type) << c.typed;
    EXPECT_EQ(got.status_port, c.status_port) << c.typed;
    EXPECT_EQ(got.screen, std::string("\x1b[2J") + PROMPT) << c.typed;
    EXPECT_EQ(got.unread, c.unread) << c.typed;
  }
}

TEST(PcTypeSelect, InputEndingAtThePromptEndsTheProgram) {
  EXPECT_THROW(select(0, std::nullopt, "  \n"), InputEnded);
  console_install(nullptr);
  unsetenv("ADJPC");
}

TEST(LeadingDecimal, ReadsLikeAPlainConversion) {
  const struct {
    const char* text;
    int16_t value;
  } cases[] = {{"2", 2}, {" 3", 3},  {"+1", 1},        {"-2", -2},         {"2x", 2},    {"x2", 0},
               {"", 0},  {"007", 7}, {"65538", 32767}, {"-70000", -32768}, {"\t 12", 12}};
  for (const auto& c : cases) EXPECT_EQ(leading_decimal(c.text), c.value) << c.text;
}

TEST(ChassisRefuse, PrintsTheMessageAndWaitsForEnter) {
  ScriptConsole console("abc\nrest");
  console_install(&console);
  chassis_refuse();
  console.flush();
  EXPECT_EQ(console.output(),
            "This monitor is not an FQ36 chassis. All further activity has been prevented.\n");
  EXPECT_EQ(console.unread(), 4u);
  console_install(nullptr);
}

TEST(ChassisRefuse, EndOfInputEndsTheWait) {
  ScriptConsole console("no newline");
  console_install(&console);
  EXPECT_NO_THROW(chassis_refuse());
  EXPECT_EQ(console.unread(), 0u);
  console_install(nullptr);
}

}  // namespace
