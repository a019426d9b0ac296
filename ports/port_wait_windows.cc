// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win_sys.h"
#include "ports/port_wait.h"

// Asks win_sys() on each call, so no clock state is kept here.
uint64_t port_wait_now_us() { return win_sys().now_us(); }
