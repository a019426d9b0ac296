// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up through the built binary: PC type from ADJPC, the argument or the
// prompt, each reaching the monitor through its own port profile (the
// simulated monitor answers only on the port it is connected to), the
// chassis check and its refusal, and the command line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/run_binary.h"
#include "tests/support/text.h"

namespace {

// The trace line of a passed chassis check: the value read is 000c, which is 12, and the last
// number counts the attempts, so 1 here means the first exchange succeeded.
constexpr const char* ACCEPTED = "R 56 02 000c ok 1";
constexpr const char* REFUSAL =
    "This monitor is not an FQ36 chassis. All further activity has been prevented.\n";
constexpr const char* PROMPT = PC_TYPE_PROMPT;
constexpr const char* MAIN_MENU_TITLE = "<< FQ36 ADJUST PROGRAM MAIN MENU  >>";

// Runs the binary with the monitor on one port. An empty connected_to leaves the state's own
// setting alone, for tests where the port doesn't matter.
BinaryRun run(const std::string& input, std::vector<std::string> args,
              const std::string& connected_to, std::map<std::string, std::string> env = {}) {
  BinaryOptions options;
  options.input = input;
  options.args = std::move(args);
  options.env = std::move(env);
  if (!connected_to.empty()) options.state["connected_to"] = connected_to;
  return run_binary(options);
}

// The argument 3 means COM2 and the monitor is on the PC-98 port, so an accepted check proves that
// ADJPC won over the argument.
TEST(StartupBinary, AdjpcCountdownRunsOutAndOverridesTheArgument) {
  // Nothing typed: the countdown runs its ten seconds.
  const BinaryRun got = run("", {"3"}, "pc98", {{"ADJPC", "PC98"}});
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  // rfind with position 0 can match only at the very start, so this checks how the screen begins.
  // The closing \r lets each second overwrite the one before.
  EXPECT_EQ(got.screen.rfind("\x1b[2J\n\nPC Type is  PC98 .\nIf you change PC Type, Hit any key.\n"
                             "    Please Wait 10 sec.     \r",
                             0),
            0u);
  // The count is shown down to 1 and never reaches a 0 line.
  EXPECT_TRUE(contains(got.screen, "    Please Wait 1 sec.     \r"));
  EXPECT_FALSE(contains(got.screen, "Please Wait 0 sec."));
  EXPECT_FALSE(contains(got.screen, "Select your PC Type."));
  EXPECT_TRUE(contains(got.trace, ACCEPTED)) << got.trace;
}

// ADJPC names COM1 and the argument COM2. With the monitor on COM2, the check passes only if the
// key made the program drop ADJPC for the argument.
TEST(StartupBinary, KeyDuringCountdownTakesTheArgumentAndReachesTheMainMenu) {
  // The "e" stops the countdown, stays pending and then leaves the main menu.
  const BinaryRun got = run("e", {"3"}, "com2", {{"ADJPC", "DOSV"}});
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  EXPECT_TRUE(contains(got.screen, " DOSV (com1).\n"));
  EXPECT_FALSE(contains(got.screen, "Select your PC Type."));
  // The key was already waiting when the countdown began, so the line for the second second is
  // never drawn.
  EXPECT_FALSE(contains(got.screen, "Please Wait 9 sec."));
  EXPECT_TRUE(contains(got.trace, ACCEPTED)) << got.trace;
  EXPECT_TRUE(contains(got.screen, MAIN_MENU_TITLE));
  EXPECT_TRUE(got.screen.ends_with("\x1b[2J\x1b[>5l\x1b[0m"));
}

// The 3 stops the countdown and is then read again as the answer, the newline ends that answer,
// and e leaves the main menu. ADJPC and the answer both mean COM2 here, so the port can't tell
// them apart; the prompt straight after the first countdown line shows that the question was
// asked.
TEST(StartupBinary, KeyDuringCountdownWithoutArgumentIsTheFirstCharacterOfTheAnswer) {
  const BinaryRun got = run("3\ne", {}, "com2", {{"ADJPC", "DOSV2"}});
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  EXPECT_TRUE(contains(got.screen,
                       " DOSV (com2).\nIf you change PC Type, Hit any key.\n"
                       "    Please Wait 10 sec.     \r" +
                           std::string(PROMPT)));
  EXPECT_TRUE(contains(got.trace, ACCEPTED)) << got.trace;
}

// The single e must still be unread when the main menu opens; a prompt or countdown would have
// shown its text on the screen.
TEST(StartupBinary, ArgumentWithoutAdjpcNeedsNeitherCountdownNorPrompt) {
  const BinaryRun got = run("e", {"2"}, "com1");
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  EXPECT_EQ(got.screen.rfind("\x1b[2J", 0), 0u);
  EXPECT_FALSE(contains(got.screen, "PC Type is"));
  EXPECT_FALSE(contains(got.screen, "Select your PC Type."));
  EXPECT_TRUE(contains(got.trace, ACCEPTED)) << got.trace;
}

// An answer sent to the wrong port would time out, so an accepted check on each port proves the
// mapping. The last case shows that text after the digit and a space is ignored.
TEST(StartupBinary, EveryPromptAnswerTalksThroughItsOwnPort) {
  const struct {
    const char* answer;
    const char* port;
    const char* highlight;  // the PC-9801 underlines, the IBM PC blinks
  } cases[] = {
      {"1\n", "pc98", "\x1b[4m"},
      {"2\n", "com1", "\x1b[5m"},
      {"3\n", "com2", "\x1b[5m"},
      {"2 junk\n", "com1", "\x1b[5m"},
  };
  for (const auto& c : cases) {
    // Enter on the main menu marks the chosen entry in the highlight attribute.
    const BinaryRun got = run(std::string(c.answer) + "\r", {}, c.port);
    EXPECT_TRUE(contains(got.screen, PROMPT)) << c.answer;
    EXPECT_TRUE(contains(got.trace, ACCEPTED)) << c.answer << got.trace;
    // Entry 1 stands on row 4 because the entries start on row 3 with entry 0. The attribute comes
    // before the cursor move, so the two must be matched as one string.
    EXPECT_TRUE(
        contains(got.screen, std::string(c.highlight) + "\x1b[4;1H 2) Adjust  VSR  setting "))
        << c.answer;
    EXPECT_EQ(got.exit_status, 0) << c.answer << got.errors;
  }
}

// Whatever way a PC type comes in, only 1, 2 and 3 are taken: the command
// line refuses anything else with one message and exit status 2 before the
// link is used, and the prompt asks again.
TEST(StartupBinary, ThePcTypeIsOneTwoOrThreeWhereverItIsGiven) {
  struct Case {
    std::vector<std::string> args;
    // Tested as a pointer, not for its text: the empty string is still a refusal, one that quotes
    // nothing between the quotation marks.
    const char* refused;  // the text the message quotes; nullptr: the prompt asks again
    const char* typed = "";
  };
  // Several values would become 2 under a looser reading: +2, 02 and a leading blank under plain
  // number parsing, 65538 (65536 + 2) when cut to 16 bits, and 4294967298 (2^32 + 2) when cut to
  // 32 bits. Negative numbers must be refused as PC types, not reported as unknown options.
  const Case cases[] = {
      {{"--probe", "7"}, "7"},
      {{"--probe", "--", "4"}, "4"},
      {{"--probe", "0"}, "0"},
      {{"--probe", "9"}, "9"},
      {{"--probe", "-1"}, "-1"},
      {{"--probe", "abc"}, "abc"},
      {{"--probe", "4294967298"}, "4294967298"},
      {{"--pc-type=0", "--dump"}, "0"},
      {{"--pc-type=4", "--read=0"}, "4"},
      {{"--pc-type=+2", "--dump"}, "+2"},
      {{"--pc-type=", "--dump"}, ""},
      {{"5", "--dump"}, "5"},
      {{" 2", "--dump"}, " 2"},
      {{"7"}, "7"},
      {{"02"}, "02"},
      {{"-3"}, "-3"},
      {{"abc"}, "abc"},
      {{"65538"}, "65538"},
      {{}, nullptr, "4\n"},
      {{}, nullptr, "0\n"},
      {{}, nullptr, "-3\n"},
      {{}, nullptr, "x\n"},
      {{}, nullptr, "65538\n"},
  };
  for (const Case& c : cases) {
    const std::string name = c.args.empty() ? c.typed : c.args[0] + " " + c.args.back();
    // A right answer after a wrong one: the menus start on COM1. Nothing
    // is typed where the program ends at once (no write into a closed pipe).
    const BinaryRun got = run(c.refused ? "" : std::string(c.typed) + "2\ne", c.args, "com1");
    if (c.refused) {
      EXPECT_EQ(got.exit_status, 2) << name;
      EXPECT_EQ(got.errors,
                "fq36adj: the PC type is 1 (NEC PC-9801), 2 (IBM PC, COM1) or 3 "
                "(IBM PC, COM2), not '" +
                    std::string(c.refused) + "'\nTry 'fq36adj --help' for more information.\n")
          << name;
      // An empty screen and an empty trace show that the refusal comes before the first drawing
      // and the first byte on the link.
      EXPECT_EQ(got.screen, "") << name;
      EXPECT_EQ(got.trace, "") << name;
    } else {
      EXPECT_EQ(got.exit_status, 0) << name << got.errors;
      // The prompt appears twice with nothing in between: once before the wrong answer and once
      // after it, without an error message.
      EXPECT_EQ(got.screen.rfind(std::string("\x1b[2J") + PROMPT + PROMPT, 0), 0u) << name;
      EXPECT_TRUE(contains(got.trace, ACCEPTED)) << name << got.trace;
    }
  }
}

// Answer 2 selects COM1 while the monitor is on COM2, so ten attempts fail, the bell rings once
// and c gives up. The value is then ffff, which is not 12, so the refusal follows as for a foreign
// chassis.
TEST(StartupBinary, WrongPortTimesOutAndGivingUpRefusesTheChassis) {
  const BinaryRun got = run("2\nc\n", {}, "com2");
  EXPECT_EQ(got.exit_status, 1) << got.errors;
  EXPECT_EQ(trace_lines(got.trace, "bell").size(), 1u);
  EXPECT_TRUE(contains(got.trace, "R 56 02 ffff gave-up 10")) << got.trace;
  EXPECT_TRUE(got.screen.ends_with(REFUSAL));
}

// Only 12 passes. The cases take its two neighbours and both ends of the 16-bit range; ffff is
// also the value of a read given up, but here the monitor really answers it.
TEST(StartupBinary, ChassisIdentification) {
  const struct {
    int chassis_id;
    int exit_status;
  } cases[] = {{12, 0}, {11, 1}, {13, 1}, {0xFFFF, 1}, {0, 1}};
  for (const auto& c : cases) {
    BinaryOptions options;
    options.input = "\ne";
    options.args = {"2"};
    options.state["chassis_id"] = c.chassis_id;
    const BinaryRun got = run_binary(options);
    // The refused cases end with status 1, unlike the 2 of a bad command line.
    EXPECT_EQ(got.exit_status, c.exit_status) << c.chassis_id << got.errors;
    // One question, whatever the answer.
    EXPECT_EQ(trace_lines(got.trace, "R ").size(), 1u) << c.chassis_id << got.trace;
    if (c.exit_status == 1) {
      // Compared whole, not by its ending: nothing but the clear and the refusal may be drawn, so
      // no part of the menu appears first.
      EXPECT_EQ(got.screen, std::string("\x1b[2J") + REFUSAL) << c.chassis_id;
      EXPECT_EQ(got.file("menuptr.usp"), "") << "no file is written";
    } else {
      EXPECT_TRUE(contains(got.screen, MAIN_MENU_TITLE));
    }
  }
}

// Each message ends with the sum of its bytes: 56 + 02 = 58 for the request, and 06 + 00 + 0c = 12
// in hex for the answer. The two middle bytes of the answer, high byte first, give the value 000c.
TEST(StartupBinary, TheChassisCheckAsTheLinkLogShowsIt) {
  const BinaryRun got = run("e", {"2"}, "");
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  const auto lines = trace_lines(got.trace, "");
  // Stops the test before begin() + 3 could run past the end of a short log.
  ASSERT_GE(lines.size(), 3u) << got.trace;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
            (std::vector<std::string>{"> 56 02 58", "< 06 00 0c 12", ACCEPTED}));
}

// Ten exchanges fail, the bell rings, and Enter starts a new round whose first attempt succeeds.
// That makes 11 requests, and the trace counts on to 11 instead of starting again at 1.
TEST(StartupBinary, TenFailedAttemptsRingOnceAndEnterGivesTenMore) {
  BinaryOptions options;
  options.input = "\re";
  options.args = {"2"};
  options.state["faults"]["fail_exchanges"] = 10;
  const BinaryRun got = run_binary(options);
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  EXPECT_EQ(trace_lines(got.trace, "bell").size(), 1u);
  EXPECT_EQ(trace_lines(got.trace, "> 56 02 58").size(), 11u);
  EXPECT_TRUE(contains(got.trace, "R 56 02 000c ok 11")) << got.trace;
  // The bell alone, before the main menu is drawn.
  EXPECT_EQ(got.screen.rfind("\x1b[2J\a", 0), 0u);
  EXPECT_TRUE(contains(got.screen, MAIN_MENU_TITLE));
}

// With no key to read at all, the program must still end by itself instead of waiting at the
// refusal.
TEST(StartupBinary, RefusalEndsWhenInputEnds) {
  BinaryOptions options;
  options.args = {"2"};
  options.state["chassis_id"] = 11;
  const BinaryRun got = run_binary(options);
  EXPECT_EQ(got.exit_status, 1);
  EXPECT_TRUE(got.screen.ends_with(REFUSAL));
}

// The port is right but the monitor never answers; the outcome must match that of a wrong port.
TEST(StartupBinary, UnresponsiveMonitorGivenUpIsRefused) {
  BinaryOptions options;
  options.input = "c\n";
  options.args = {"2"};
  options.state["faults"]["unresponsive"] = true;
  const BinaryRun got = run_binary(options);
  EXPECT_EQ(got.exit_status, 1);
  EXPECT_EQ(trace_lines(got.trace, "bell").size(), 1u);
  EXPECT_TRUE(contains(got.trace, "R 56 02 ffff gave-up 10"));
  EXPECT_TRUE(got.screen.ends_with(REFUSAL));
}

TEST(CommandLine, HelpAndVersion) {
  BinaryOptions options;
  options.with_state_and_trace = false;
  options.args = {"--help"};
  BinaryRun got = run_binary(options);
  EXPECT_EQ(got.exit_status, 0);
  // Every option the program takes, on one line of its own each.
  std::vector<std::string> options_taken = {
      "PCTYPE",          "--link=KIND",      "--device=PATH", "--timeout=MS",     "--probe",
      "--flash-bridge",  "--sim-state=FILE", "--sim-fresh",   "--trace=FILE",     "--vcd=FILE",
      "--full-menu",     "--help",           "--version",     "--save=FILE",      "--load=FILE",
      "--verify=FILE",   "--dump",           "--read=ADDR",   "--write=ADDR=VAL", "--edid-show",
      "--edid-set=LIST", "--info",           "--diff=F1,F2",  "--pc-type=N",      "--all",
      "--no-verify",     "--backup=FILE",    "--retries=N",   "--json",           "--quiet",
      "--checked",       "--force"};
  // The configuration file's two come after --full-menu.
  options_taken.insert(options_taken.begin() + 11, {"--config=FILE", "--no-config"});
  // The journal's after them, its operations after --diff, --fields before --force.
  options_taken.insert(options_taken.begin() + 13,
                       {"--journal=WHERE", "--no-journal", "--history=MONITOR"});
  const auto diff = std::find(options_taken.begin(), options_taken.end(), "--diff=F1,F2");
  options_taken.insert(diff + 1, {"--undo=SESSION", "--restore=WHICH", "--extract=K,FILE"});
  options_taken.insert(options_taken.end() - 1, "--fields");
  std::vector<std::string> listed;
  // The keys part that follows is the screens', not the options'.
  const std::string option_part = got.screen.substr(0, got.screen.find("\nKeys on each screen"));
  for (const std::string& line : trace_lines(option_part, "  ")) {
    EXPECT_LE(line.size(), 79u) << line;
    const size_t start = line.find_first_not_of(' ');
    ASSERT_EQ(start, 2u) << "a continuation line: " << line;
    listed.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  EXPECT_EQ(listed, options_taken);
  options.args = {"--version"};
  got = run_binary(options);
  EXPECT_EQ(got.exit_status, 0);
  // The GNU form: name and version, copyright, licence, no warranty.
  const std::vector<std::string> lines = trace_lines(got.screen, "");
  ASSERT_EQ(lines.size(), 5u) << got.screen;
  EXPECT_TRUE(lines[0].starts_with("fq36adj " FQ36ADJ_PROJECT_VERSION)) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("Copyright (C) ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("License GPLv2+: ")) << lines[2];
  EXPECT_EQ(lines[4], "There is NO WARRANTY, to the extent permitted by law.");
}

TEST(CommandLine, BadUsageIsExitStatusTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--link=serial"}, {"2", "3"}, {"--trace"}, {"-z"}, {"2", "-x"}}) {
    BinaryOptions options;
    options.with_state_and_trace = false;
    options.args = args;
    const BinaryRun got = run_binary(options);
    EXPECT_EQ(got.exit_status, 2) << args[0];
    EXPECT_EQ(got.screen, "") << args[0];
    EXPECT_EQ(got.errors.rfind("fq36adj: ", 0), 0u) << got.errors;
  }
}

}  // namespace
