// SPDX-License-Identifier: GPL-2.0-or-later
// --vcd: the link's lines from the simulated monitor as a Value Change Dump
// that sigrok reads back, with every clock edge of the exchanges in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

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

// The program run with these arguments in a fresh folder.
BinaryRun run_with(const std::vector<std::string>& args) {
  BinaryOptions options;
  options.args = args;
  return run_binary(options);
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
    const BinaryRun run = run_with(c.args);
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

// The bytes the link log says went each way, a slot of eight clock pulses
// each: while the monitor replies the PC's data line rests asserted (0xFF);
// what the monitor's line shows while the PC sends is left open (empty).
struct Streams {
  std::vector<std::string> pc;
  std::vector<std::string> monitor;
};

Streams logged_streams(const std::string& trace) {
  Streams s;
  std::istringstream lines(trace);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.size() < 2 || (line[0] != '>' && line[0] != '<') || line[1] != ' ') continue;
    std::istringstream bytes(line.substr(2));
    std::string byte;
    while (bytes >> byte) {
      for (char& c : byte) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      (line[0] == '>' ? s.pc : s.monitor).push_back(byte);
      (line[0] == '>' ? s.monitor : s.pc).push_back(line[0] == '>' ? "" : "FF");
    }
  }
  return s;
}

// One direction of the file as sigrok's SPI decoder reads it: the clock, PC
// data as MOSI and monitor data as MISO, clock idle high, data taken on the
// rising edge, least significant bit first.
std::vector<std::string> decoded(const std::string& vcd, const char* direction) {
  const std::string out = command_output(
      "sigrok-cli -I vcd -i " + vcd +
      " -P spi:clk=clock:mosi=pc_data:miso=monitor_data:cpol=1:cpha=1:bitorder=lsb-first -A spi=" +
      direction + "-data 2>&1");
  std::vector<std::string> bytes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.rfind(": ");
    bytes.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
  }
  return bytes;
}

TEST(Vcd, DecodesToTheBytesOfTheLinkLog) {
  if (command_output("command -v sigrok-cli").empty()) {
    GTEST_SKIP() << "sigrok-cli is not installed (Debian package sigrok-cli)";
  }
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"the chassis check of the probe", {"--link=sim", "--probe", "--vcd=lines.vcd", "2"}},
      {"a full save", {"--link=sim", "--vcd=lines.vcd", "2", "--save=image.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const BinaryRun run = run_with(c.args);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const Streams logged = logged_streams(run.trace);
    ASSERT_FALSE(logged.pc.empty());
    const std::string vcd = run.directory + "/lines.vcd";
    EXPECT_EQ(decoded(vcd, "mosi"), logged.pc);
    std::vector<std::string> monitor = decoded(vcd, "miso");
    for (size_t i = 0; i < std::min(monitor.size(), logged.monitor.size()); ++i) {
      if (logged.monitor[i].empty()) monitor[i].clear();
    }
    EXPECT_EQ(monitor, logged.monitor);
  }
}

// The probe's one-second watch of the idle lines (a hundred million reads of
// the simulated monitor) becomes a short quiet stretch.
TEST(Vcd, ShortensQuietStretches) {
  const BinaryRun run = run_with({"--link=sim", "--probe", "--vcd=lines.vcd", "2"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  long long last = 0;
  std::istringstream lines(run.file("lines.vcd"));
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line[0] == '#') last = std::stoll(line.substr(1));
  }
  EXPECT_LT(last, 20'000);
}

}  // namespace
