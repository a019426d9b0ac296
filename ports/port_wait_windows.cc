// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "ports/port_wait.h"

namespace {
uint32_t limit = 0;
}  // namespace

void port_wait_limit_set(uint32_t limit_us) { limit = limit_us; }
uint32_t port_wait_limit_us() { return limit; }

uint64_t port_wait_now_us() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart / frequency * 1000000 +
                               now.QuadPart % frequency * 1000000 / frequency);
}
