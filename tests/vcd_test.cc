// SPDX-License-Identifier: GPL-2.0-or-later
// --vcd: the link's lines from the simulated monitor as a Value Change Dump
// that sigrok reads back, with every clock edge of the exchanges in it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/run_binary.h"

namespace {

// Rising edges of the variable with this id, from the dump's text.
int rising_edges(const std::string& vcd, char id) {
  std::istringstream lines(vcd);
  std::string line;
  int edges = 0;
  int level = -1;
  while (std::getline(lines, line)) {
    if (line.size() != 2 || line[1] != id) continue;
    const int now = line[0] - '0';
    if (level == 0 && now == 1) ++edges;
    level = now;
  }
  return edges;
}

std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(Vcd, ThreeLinesWithEveryClockEdgeOfTheExchanges) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exchanges;  // of 56 bits each: the chassis check's, then a read's
  };
  const Case cases[] = {
      {"probe", {"--probe", "--vcd=lines.vcd", "2"}, 1},
      {"batch run beside the log", {"--vcd=lines.vcd", "2", "--read=0a0"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BinaryOptions options;
    options.args = c.args;
    const BinaryRun run = run_binary(options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const std::string vcd = run.file("lines.vcd");
    EXPECT_EQ(trace_lines(run.trace, "R ").size(), static_cast<size_t>(c.exchanges));
    EXPECT_EQ(rising_edges(vcd, '"'), 56 * c.exchanges) << vcd.substr(0, 400);
    // The PC's data line falls once to start each request.
    EXPECT_GE(rising_edges(vcd, '!'), c.exchanges);

    if (command_output("command -v sigrok-cli").empty()) {
      GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli)";
    }
    const std::string shown =
        command_output("sigrok-cli -I vcd -i " + run.directory + "/lines.vcd --show 2>&1");
    EXPECT_NE(shown.find("Channels: 3\n- pc_data: logic\n- clock: logic\n- monitor_data: logic\n"),
              std::string::npos)
        << shown;
  }
}

}  // namespace
