// SPDX-License-Identifier: GPL-2.0-or-later
// The built program's --probe against the simulated monitor, and the one-line
// errors of the hardware links that can be met without any hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tests/support/run_binary.h"

namespace {

// A plain substring search, tied to no line boundary: a caller that wants the end of a line
// checked puts the "\n" in the expected text itself.
bool has(const std::string& text, const std::string& line) {
  return text.find(line) != std::string::npos;
}

// Exit status 0 is kept for a monitor that answers with the right id; silence and a wrong id both
// give 1, so the chassis and result lines are what tell those two apart.
TEST(ProbeBinary, HealthyUnresponsiveAndWrongChassis) {
  struct Case {
    const char* name;
    // The healthy case's empty object sets no field, so the 12 it expects is the id the simulator
    // uses by default.
    nlohmann::json state;
    int status;
    const char* chassis;
    // The unresponsive case's text stops mid-line at "the clock line", so what the report says
    // after that is left unchecked.
    const char* result;
  };
  const Case cases[] = {
      {"healthy", nlohmann::json::object(), 0, "Chassis:  answers 12 (0x000c): an FQ36 chassis\n",
       "Result:   OK, the monitor answers as an FQ36 chassis\n"},
      {"unresponsive",
       {{"faults", {{"unresponsive", true}}}},
       1,
       "Chassis:  no answer in 10 attempts\n",
       "Result:   FAILED, no answer and the clock line"},
      {"wrong chassis",
       {{"chassis_id", 11}},
       1,
       "Chassis:  answers 11 (0x000b): not an FQ36 chassis\n",
       "Result:   FAILED, the monitor answers but is not an FQ36 chassis\n"},
  };
  for (const Case& c : cases) {
    BinaryOptions options;
    options.args = {"--probe", "2"};
    options.state = c.state;
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, c.status) << c.name << "\n" << run.screen << run.errors;
    EXPECT_TRUE(has(run.screen, "Link:     simulated monitor\n")) << c.name << run.screen;
    EXPECT_TRUE(has(run.screen, "Reading:  ")) << c.name;
    EXPECT_TRUE(has(run.screen, c.chassis)) << c.name << "\n" << run.screen;
    EXPECT_TRUE(has(run.screen, c.result)) << c.name << "\n" << run.screen;
    EXPECT_EQ(run.screen.find("\x1b["), std::string::npos);  // a plain report
    // The leading newline ties the record to the start of a line after the trace's first. It is
    // expected of the unresponsive monitor too: the attempt is traced even when no answer comes.
    EXPECT_TRUE(has(run.trace, "\nR 56 02 ")) << c.name << run.trace;
  }
}

// Status 2 means the link could not be set up or the options were refused, even with --probe,
// whose own failed verdict is 1.
TEST(HardwareLinkBinary, OneLineErrorsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"--link=tty", "--device=/nonexistent/ttyQ9"},
       "fq36adj: /nonexistent/ttyQ9: no such device (is the adapter plugged in? serial devices "
       "are /dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*)\n"},
      // A plain file in the run's directory: opened, but it is no serial port.
      {{"--link=tty", "--device=notaport"}, "fq36adj: notaport: not a serial port\n"},
      {{"--link=tty", "--device=notaport", "--probe"}, "fq36adj: notaport: not a serial port\n"},
      {{"--link=ioport", "--device=notaport"},
       "fq36adj: --device belongs to the tty link; the ioport link takes the PC type's COM "
       "port\n"},
      {{"--timeout=0"},
       "fq36adj: --timeout takes milliseconds from 1 to 60000\nTry 'fq36adj --help' for more "
       "information.\n"},
  };
  for (const Case& c : cases) {
    BinaryOptions options;
    options.args = c.args;
    // Made for every case, including those that never name it, so the check on its content below
    // holds throughout.
    options.files = {{"notaport", "just text\n"}};
    const BinaryRun run = run_binary(options);
    EXPECT_EQ(run.exit_status, 2) << c.args[0];
    // Compares the whole of standard error, so one extra line fails the case.
    EXPECT_EQ(run.errors, c.error);
    EXPECT_EQ(run.file("notaport"), "just text\n");  // untouched
  }
}

TEST(HardwareLinkBinary, HelpListsTheHardwareOptions) {
  BinaryOptions options;
  options.args = {"--help"};
  options.with_state_and_trace = false;
  const BinaryRun run = run_binary(options);
  // The trailing spaces count: both strings are 17 characters long, which holds the descriptions
  // to one column.
  EXPECT_TRUE(has(run.screen, "  --timeout=MS   "));
  EXPECT_TRUE(has(run.screen, "  --probe        "));
}

}  // namespace
