// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/win_sys.h"
#include "ports/port_wait.h"

namespace {
uint32_t limit = 0;
}  // namespace

void port_wait_limit_set(uint32_t limit_us) { limit = limit_us; }
uint32_t port_wait_limit_us() { return limit; }
uint64_t port_wait_now_us() { return win_sys().now_us(); }
