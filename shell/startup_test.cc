// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "link/link.h"
#include "shell/pc_type.h"
#include "tests/support/script_console.h"
#include "tests/support/text.h"

namespace {

constexpr const char* PROMPT = PC_TYPE_PROMPT;

// The countdown's whole output when no key comes. It stops at 1 because countdown_runs_out leaves
// its loop once the clock reaches the end second, before a 0 is drawn. Each line ends in a
// carriage return, so the next overwrites it, and the trailing blanks cover what the longer "10"
// leaves behind.
std::string countdown_text() {
  std::string text;
  for (int s = 10; s >= 1; --s) {
    text += "    Please Wait " + std::to_string(s) + " sec.     \r";
  }
  return text;
}

// Runs pc_type_select with the command line's type, ADJPC and a key script.
struct Selection {
  PcType type;
  std::string screen;
  size_t unread;
  // Taken from the link's profile after the call, so it shows that the chosen type reached the
  // link and was not merely returned.
  uint16_t status_port;
  int64_t clock;  // the script clock starts at 1000
};

// The environment, console and link profile are process-wide, so each run sets them up and clears
// the first two afterwards. An exception from pc_type_select skips that clearing, and the caller
// must then do it.
Selection select(std::optional<PcType> argument, std::optional<std::string> adjpc,
                 const std::string& keys) {
  if (adjpc) {
    setenv("ADJPC", adjpc->c_str(), 1);
  } else {
    unsetenv("ADJPC");
  }
  ScriptConsole console(keys);
  console_install(&console);
  // Every run starts from the same profile, so a port left by an earlier case cannot pass for this
  // one's result.
  link_set_profile(PORT_PROFILES[1]);
  const PcType type = pc_type_select(argument);
  EXPECT_EQ(pc_type_settled(), type);
  console.flush();
  // The console is a local of this function: left installed, it would be a dangling pointer after
  // the return.
  console_install(nullptr);
  unsetenv("ADJPC");
  return {type, console.output(), console.unread(), link_profile().status_port, console.clock};
}

std::string prompts(int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += PROMPT;
  return text;
}

// With no keys in the script each wait lasts its full second. The names match by exact case, and
// any other value, even an empty one, proposes COM1.
TEST(PcTypeSelect, AdjpcProposalTakenWhenTheCountdownRunsOut) {
  struct Case {
    const char* adjpc;
    PcType type;
    const char* shown;
    uint16_t status_port;
  };
  const Case cases[] = {
      {"PC98", PcType::pc9801, " PC98 .\n", 0x33},
      {"DOSV", PcType::com1, " DOSV (com1).\n", 0x3FE},
      {"DOSV1", PcType::com1, " DOSV (com1).\n", 0x3FE},
      {"DOSV2", PcType::com2, " DOSV (com2).\n", 0x2FE},
      {"pc98", PcType::com1, " DOSV (com1).\n", 0x3FE},
      {"dosv2", PcType::com1, " DOSV (com1).\n", 0x3FE},
      {"", PcType::com1, " DOSV (com1).\n", 0x3FE},
      {"IBM", PcType::com1, " DOSV (com1).\n", 0x3FE},
  };
  for (const auto& c : cases) {
    // The argument (3, COM2) is overridden by the proposal; no prompt.
    const Selection got = select(PcType::com2, c.adjpc, "");
    EXPECT_EQ(got.type, c.type) << c.adjpc;
    EXPECT_EQ(got.status_port, c.status_port) << c.adjpc;
    EXPECT_EQ(got.screen, std::string("\x1b[2J\n\nPC Type is ") + c.shown +
                              "If you change PC Type, Hit any key.\n" + countdown_text())
        << c.adjpc;
    EXPECT_EQ(got.clock, 1010) << "ends when the clock reaches t0 + 10";
  }
}

// The argument already fills the type, so the prompt loop is never entered and nothing reads the
// key.
TEST(PcTypeSelect, KeyDuringCountdownWithArgumentTakesTheArgumentAndKeepsTheKey) {
  const Selection got = select(PcType::com2, "PC98", "x");
  EXPECT_EQ(got.type, PcType::com2);
  EXPECT_EQ(got.status_port, 0x2FE);
  EXPECT_EQ(got.screen,
            "\x1b[2J\n\nPC Type is  PC98 .\nIf you change PC Type, Hit any key.\n"
            "    Please Wait 10 sec.     \r");
  // The key is waiting at the first look, so no second passes and only the "10" line is drawn.
  EXPECT_EQ(got.clock, 1000);
  EXPECT_EQ(got.unread, 1u);  // the key that stopped the countdown is still there
}

// In "x2" the x cannot begin a number and is dropped, leaving 2 for COM1. In "xx2" the second x is
// read as the answer, fails as a number and takes the rest of its line with it, so the question is
// put again. A minus sign may begin a number, so "-3" is read whole and refused.
TEST(PcTypeSelect, KeyDuringCountdownWithoutArgumentPrompts) {
  const std::string countdown =
      "\x1b[2J\n\nPC Type is  DOSV (com1).\nIf you change PC Type, Hit any key.\n"
      "    Please Wait 10 sec.     \r";
  const struct {
    const char* typed;  // its first key stops the countdown
    PcType type;
    int prompts;
    size_t unread;
  } cases[] = {
      {"3\nrest", PcType::com2, 1, 4},  // a digit begins the answer
      {" 2\n", PcType::com1, 1, 0},       {"-3\n1\n", PcType::pc9801, 2, 0},
      {"x2\nrest", PcType::com1, 1, 4},  // any other key is no part of it
      {"x\n\n1\n", PcType::pc9801, 1, 0}, {"xx2\n3\n", PcType::com2, 2, 0},  // only the one key
  };
  for (const auto& c : cases) {
    const Selection got = select(std::nullopt, "DOSV", c.typed);
    EXPECT_EQ(got.type, c.type) << c.typed;
    EXPECT_EQ(got.screen, countdown + prompts(c.prompts)) << c.typed;
    EXPECT_EQ(got.unread, c.unread) << c.typed;
  }
}

TEST(PcTypeSelect, ArgumentNeedsNoPrompt) {
  const struct {
    PcType argument;
    uint16_t status_port;
  } cases[] = {{PcType::pc9801, 0x33}, {PcType::com1, 0x3FE}, {PcType::com2, 0x2FE}};
  for (const auto& c : cases) {
    const Selection got = select(c.argument, std::nullopt, "keys");
    EXPECT_EQ(got.type, c.argument);
    EXPECT_EQ(got.status_port, c.status_port);
    EXPECT_EQ(got.screen, "\x1b[2J");
    EXPECT_EQ(got.unread, 4u);
  }
}

// For 99999999 the digits stop adding up once the value passes 100000, at 999999, and the result
// is held at 32767. 65538 is held there too; cut to 16 bits it would be 2 and pass for COM1.
TEST(PcTypeSelect, PromptAnswersAndTheQuestionAskedAgain) {
  const struct {
    const char* typed;
    PcType type;
    uint16_t status_port;
    int prompts;    // how often the question was put
    size_t unread;  // what is left after the answer's line
  } cases[] = {
      {"1\n", PcType::pc9801, 0x33, 1, 0},
      {"2\nnext", PcType::com1, 0x3FE, 1, 4},
      {"3\n", PcType::com2, 0x2FE, 1, 0},
      {"2 junk\nnext", PcType::com1, 0x3FE, 1, 4},  // the rest of the line is dropped
      {"\n\n  +2\n", PcType::com1, 0x3FE, 1, 0},    // blank lines are skipped as white space
      {"2", PcType::com1, 0x3FE, 1, 0},             // input ends after the digits
      {"4\n1\n", PcType::pc9801, 0x33, 2, 0},
      {"0\n3\nnext", PcType::com2, 0x2FE, 2, 4},
      {"x\n2\n", PcType::com1, 0x3FE, 2, 0},  // not a number
      {"  -4junk\n-\n1\n", PcType::pc9801, 0x33, 3, 0},
      {"99999999\n65538\n3\n", PcType::com2, 0x2FE, 3, 0},  // saturated, never wrapped
  };
  for (const auto& c : cases) {
    const Selection got = select(std::nullopt, std::nullopt, c.typed);
    EXPECT_EQ(got.type, c.type) << c.typed;
    EXPECT_EQ(got.status_port, c.status_port) << c.typed;
    EXPECT_EQ(got.screen, "\x1b[2J" + prompts(c.prompts)) << c.typed;
    EXPECT_EQ(got.unread, c.unread) << c.typed;
  }
}

// End of input is forgiven only after a sign or digit. Here it comes while blanks are skipped, or
// at the second prompt after a refused answer, and so reaches the caller.
TEST(PcTypeSelect, InputEndingAtThePromptEndsTheProgram) {
  for (const char* typed : {"  \n", "4\n", "x"}) {
    EXPECT_THROW(select(std::nullopt, std::nullopt, typed), InputEnded) << typed;
    // The exception left select before it could uninstall its console, which no longer exists.
    console_install(nullptr);
    unsetenv("ADJPC");
  }
}

// Only the line up to Enter is consumed, so "rest" stays unread. By default never_answered is
// false, and the hint about a silent monitor is not printed.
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

// chassis_refuse catches InputEnded itself, after reading every character of the script.
TEST(ChassisRefuse, EndOfInputEndsTheWait) {
  ScriptConsole console("no newline");
  console_install(&console);
  EXPECT_NO_THROW(chassis_refuse());
  EXPECT_EQ(console.unread(), 0u);
  console_install(nullptr);
}

}  // namespace
