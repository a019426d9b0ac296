// SPDX-License-Identifier: GPL-2.0-or-later
// A write that gives up after a bound, for the way out: a terminal whose
// output stopped (a stalled session, Ctrl-S) must not hold off the end.
#pragma once

#include <cstddef>

// Writes what fd takes within ms, without blocking past it: false when it
// stopped taking output. Safe in a signal handler.
bool platform_write_within(int fd, const char* data, size_t size, int ms);

// Once the program is ending, output that is not taken within this long is
// given up, so that a stalled session never holds off the end.
inline constexpr int ENDING_WRITE_MS = 300;
