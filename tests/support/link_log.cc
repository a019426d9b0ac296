// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/link_log.h"

#include <cstdio>
#include <optional>
#include <sstream>

namespace {

// The EEPROM's pages are written by four commands in a row, 256 bytes each.
constexpr unsigned EEPROM_PAGE_WRITE = 0x11;
constexpr unsigned EEPROM_PAGES = 4;
constexpr unsigned DAC_WRITE = 0x10;

// A summary needs all five fields, with the numbers in hexadecimal: "W 10 06 0040 ok 1" gives
// command 16, parameter 6 and value 64. The status must be present but is dropped, and text after
// it is ignored.
std::optional<LoggedCall> summary_of(const std::string& line) {
  // Tested here because %c would accept any first character.
  if (line.empty() || (line[0] != 'R' && line[0] != 'W')) return std::nullopt;
  LoggedCall call{};
  char status[16];
  if (std::sscanf(line.c_str(), "%c %x %x %x %15s", &call.kind, &call.command, &call.parameter,
                  &call.value, status) != 5) {
    return std::nullopt;
  }
  return call;
}

}  // namespace

std::vector<std::string> trace_lines(const std::string& trace, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    // Matches at position 0 only. An empty prefix matches every line, which logged_calls relies
    // on.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::vector<LoggedCall> logged_calls(const std::string& trace) {
  std::vector<LoggedCall> calls;
  for (const std::string& line : trace_lines(trace, "")) {
    if (auto call = summary_of(line)) calls.push_back(*call);
  }
  return calls;
}

std::vector<LoggedCall> logged_calls(const std::string& trace, char kind, unsigned command) {
  std::vector<LoggedCall> calls;
  for (const LoggedCall& call : logged_calls(trace)) {
    if (call.kind == kind && call.command == command) calls.push_back(call);
  }
  return calls;
}

std::vector<int> logged_values(const std::string& trace, const std::string& prefix) {
  std::vector<int> values;
  // The added space ends the prefix at a whole field, so "W 1" does not pick up "W 10".
  for (const std::string& line : trace_lines(trace, prefix + " ")) {
    if (auto call = summary_of(line)) values.push_back(static_cast<int>(call->value));
  }
  return values;
}

std::vector<unsigned> dac_writes(const std::string& trace, unsigned dac) {
  std::vector<unsigned> values;
  for (const LoggedCall& call : logged_calls(trace, 'W', DAC_WRITE)) {
    if (call.parameter == dac) values.push_back(call.value);
  }
  return values;
}

std::vector<std::pair<unsigned, unsigned>> eeprom_writes(const std::string& trace) {
  std::vector<std::pair<unsigned, unsigned>> writes;
  for (const LoggedCall& call : logged_calls(trace)) {
    // A command below the first page's wraps to a huge unsigned number and fails the range test as
    // well. Command 0x13 with parameter 0x05 is page 2, address 517.
    const unsigned page = call.command - EEPROM_PAGE_WRITE;
    if (call.kind == 'W' && page < EEPROM_PAGES)
      writes.emplace_back(page * 256 + call.parameter, call.value);
  }
  return writes;
}
