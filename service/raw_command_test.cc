// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/raw_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/text.h"

namespace {

// Types whole rounds of hexadecimal lines at the raw command screen and checks the prompts, the
// calls on the link and the simulated monitor's DACs. A round asks for a command and a parameter;
// a write then asks for data, while a read shows its result and waits for Enter. That is why the
// scripts hold an empty line after each read and none after a write. The command ff leaves at the
// first question, before a parameter is asked for.
const std::string COMMAND = "Command No. -> 0x";
const std::string PARAMETER = "Command Parameter -> 0x";
const std::string DATA = "Data -> 0x";

// The calls the screen made, as "R 50 11 00ab" or "W 10 11 0080".
std::vector<std::string> calls(const std::string& trace) {
  // Reads are collected before writes, so the order between the two kinds is lost. The callers
  // expect a single call, where this does not matter.
  std::vector<std::string> out;
  for (const char* kind : {"R ", "W "}) {
    for (const auto& line : trace_lines(trace, kind)) out.push_back(line);
  }
  return out;
}

TEST(RawCommandScreen, ReadsTheEhtDacWritesItAndLeavesOnFf) {
  SimState state = sim_factory_default();
  state.dacs[0x11] = 0xA7;
  ScreenSession session(state);
  EXPECT_TRUE(session.run("50\n11\n\n10\n11\n80\nff\n", raw_command_screen));
  // The result is padded to four places, so a7 follows two extra spaces. The write goes straight
  // back to a cleared screen without showing a result.
  EXPECT_EQ(session.screen(), "\x1b[2J" + COMMAND + PARAMETER + "read data =   a7" + "\x1b[2J" +
                                  COMMAND + PARAMETER + DATA + "\x1b[2J" + COMMAND);
  const auto reads = trace_lines(session.trace(), "R ");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].substr(0, 15), "R 50 11 00a7 ok");
  const auto writes = trace_lines(session.trace(), "W ");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].substr(0, 15), "W 10 11 0080 ok");
  EXPECT_EQ(session.monitor().state().dacs[0x11], 0x80);
}

TEST(RawCommandScreen, LineWithoutANumberKeepsThePreviousOne) {
  SimState state = sim_factory_default();
  state.dacs[0x11] = 0x33;
  ScreenSession session(state);
  // A read, then the same read from empty lines, then a write whose data line repeats 80.
  EXPECT_TRUE(session.run("50\n11\n\n\nzz\n\n10\n\n80\n10\n \n-\nff\n", raw_command_screen));
  // The second read comes from an empty command line and zz as the parameter, which keep 50 and
  // 11. The second write types 10 again, then a space and a lone minus sign, which keep 11 and 80.
  EXPECT_EQ(trace_lines(session.trace(), "R 50 11 0033 ok").size(), 2u);
  EXPECT_EQ(trace_lines(session.trace(), "W 10 11 0080 ok").size(), 2u);
}

TEST(RawCommandScreen, FirstLineWithoutANumberIsAskedAgain) {
  ScreenSession session;
  EXPECT_TRUE(session.run("\nzz\n50\n\n11\n\n10\n11\n\n80\nff\n", raw_command_screen));
  const std::string& screen = session.screen();
  EXPECT_NE(
      screen.find("\x1b[2J" + COMMAND + COMMAND + COMMAND + PARAMETER + PARAMETER + "read data ="),
      std::string::npos);
  // Each field needs its own first number. Data is first asked for in the second round, so its
  // empty line is refused although command and parameter already have values.
  EXPECT_NE(screen.find(PARAMETER + DATA + DATA + "\x1b[2J"), std::string::npos);
  EXPECT_EQ(trace_lines(session.trace(), "R 50 11").size(), 1u);
  EXPECT_EQ(trace_lines(session.trace(), "W 10 11 0080").size(), 1u);
}

TEST(RawCommandScreen, NumberForms) {
  struct Case {
    const char* line;  // typed as the command, parameter 11 read
    bool taken;
  };
  // The length limit counts characters, not value: thirteen with leading zeros pass, fourteen do
  // not. 150000 is refused rather than cut to its low 16 bits, which would be 0 and go out as a
  // write. Digits end at the first character that is not hexadecimal, so 50G is 50.
  const Case cases[] = {
      {"50", true},
      {"0x50", true},
      {"  50", true},
      {"50 and more", true},
      {"0000000000050", true},    // 13 characters
      {"00000000000050", false},  // 14: asked again
      {"150000", false},          // wider than 16 bits
      {"50G", true},
  };
  for (const auto& c : cases) {
    ScreenSession session;
    // A refused line brings the command question back, so those cases need a valid 50 before the
    // parameter.
    EXPECT_TRUE(session.run(std::string(c.line) + "\n" + (c.taken ? "" : "50\n") + "11\n\nff\n",
                            raw_command_screen))
        << c.line;
    // One prompt for the read and one for ff make two; a refused line adds a third.
    EXPECT_EQ(occurrences(session.screen(), COMMAND), c.taken ? 2u : 3u) << c.line;
    const auto reads = trace_lines(session.trace(), "R ");
    ASSERT_EQ(reads.size(), 1u) << c.line;
    EXPECT_EQ(reads[0].substr(0, 7), "R 50 11") << c.line;
  }
}

TEST(RawCommandScreen, WritesBelow0x40AndFrom0x8000ReadsBetween) {
  struct Case {
    const char* command;
    const char* summary;  // the call's summary in the link log
  };
  // The cases sit on both sides of each boundary. As a signed number 8000 is -32768, below 0x40,
  // and so a write, while 7fff is the highest read.
  const Case cases[] = {
      {"0", "W 00 07 0005"}, {"3f", "W 3f 07 0005"},     {"40", "R 40 07"},
      {"7fff", "R 7fff 07"}, {"8000", "W 8000 07 0005"}, {"FFFF", "W ffff 07 0005"},
  };
  for (const auto& c : cases) {
    ScreenSession session;
    const bool write = c.summary[0] == 'W';
    // A write takes 5 as its data; a read takes the empty line at the wait after its result.
    EXPECT_TRUE(session.run(std::string(c.command) + "\n7\n" + (write ? "5\n" : "\n") + "ff\n",
                            raw_command_screen))
        << c.command;
    const auto made = calls(session.trace());
    ASSERT_EQ(made.size(), 1u) << c.command;
    EXPECT_EQ(made[0].substr(0, std::strlen(c.summary)), c.summary);
    EXPECT_EQ(session.screen().find(DATA) != std::string::npos, write) << c.command;
    EXPECT_EQ(session.screen().find("read data =") != std::string::npos, !write) << c.command;
  }
}

TEST(RawCommandScreen, AReadGivenUpAtTheBellShowsFfff) {
  SimState state = sim_factory_default();
  state.faults.fail_on = {{0x50, 0x11, 10}};
  ScreenSession session(state);
  // The c gives up the failing read as a single key, and the Enter after it answers the wait that
  // follows the result.
  EXPECT_TRUE(session.run("50\n11\nc\nff\n", raw_command_screen));
  EXPECT_NE(session.screen().find(PARAMETER + "\aread data = ffff"), std::string::npos)
      << session.screen();
}

TEST(RawCommandScreen, EndOfInputEndsQuietly) {
  ScreenSession session;
  // The input ends at the wait after the result, so the read has already been made once.
  EXPECT_FALSE(session.run("50\n11\n", raw_command_screen));
  EXPECT_EQ(calls(session.trace()).size(), 1u);
}

}  // namespace
