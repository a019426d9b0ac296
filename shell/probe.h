// SPDX-License-Identifier: GPL-2.0-or-later
// The cable and adapter check (--probe): how fast the lines can be read,
// what the monitor's clock and data lines do for a second, and the chassis
// check's answer, in plain words for the technician.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr uint64_t PROBE_RATE_US = 100000;    // measuring the read rate
inline constexpr uint64_t PROBE_WATCH_US = 1000000;  // watching the lines
// Fewer reads than this per clock level and the link cannot follow the clock.
inline constexpr double PROBE_MIN_READS_PER_LEVEL = 2.0;
// Below this many reads a second a slow adapter is suspected even unseen.
inline constexpr double PROBE_SLOW_READS_PER_SECOND = 20000.0;

// Runs on the installed port backend with link_profile() filled; link_name says
// which link it is ("tty link on /dev/ttyUSB0"). The report goes to out.
// 0 when the chassis answered CHASSIS_ID, 1 otherwise.
int probe_run(std::FILE* out, const std::string& link_name);
