// SPDX-License-Identifier: GPL-2.0-or-later
// Readers of the link log for the tests: its lines by prefix, and its
// summary lines ("W 10 06 0040 ok 1", one per finished call) as records.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Every line of the log that starts with prefix, in order.
std::vector<std::string> trace_lines(const std::string& trace, const std::string& prefix);

// One finished call: its kind ('R' or 'W'), command, parameter and value.
// Whether it succeeded is left out: a call that gave up counts as well.
struct LoggedCall {
  char kind;
  unsigned command;
  unsigned parameter;
  unsigned value;
  bool operator==(const LoggedCall&) const = default;
};

// Every finished call, in order.
std::vector<LoggedCall> logged_calls(const std::string& trace);
// The finished calls of one kind and command ('W', 0x10: the DAC writes).
std::vector<LoggedCall> logged_calls(const std::string& trace, char kind, unsigned command);

// The values of the summary lines that start with prefix ("W 10 06").
std::vector<int> logged_values(const std::string& trace, const std::string& prefix);
// The values written to one DAC, in order.
std::vector<unsigned> dac_writes(const std::string& trace, unsigned dac);
// The EEPROM writes of all four pages as (address, byte), in order.
std::vector<std::pair<unsigned, unsigned>> eeprom_writes(const std::string& trace);
