// SPDX-License-Identifier: GPL-2.0-or-later
// The wall-clock bound on the link's waits for a clock level, kept by the
// running link. Hardware links set it, so that a slow adapter cannot stretch
// a missing monitor into minutes; the simulated monitor leaves it off and its
// runs depend on polls alone.
#pragma once

#include <cstdint>

// Polls between two looks at the clock while the bound is on.
inline constexpr uint32_t PORT_WAIT_CHECK_EVERY = 16;
inline constexpr uint32_t PORT_WAIT_DEFAULT_MS = 100;

class Link;

void port_wait_limit_set(uint32_t limit_us);  // 0: off; on the running link
uint32_t port_wait_limit_us();
uint64_t port_wait_now_us();  // the installed system layer's monotonic clock

// The bound, on the running link while a hardware backend holds one (and off
// again on that link after).
class PortWaitBound {
 public:
  explicit PortWaitBound(uint32_t limit_ms);
  ~PortWaitBound();
  PortWaitBound(const PortWaitBound&) = delete;
  PortWaitBound& operator=(const PortWaitBound&) = delete;

 private:
  Link& link_;
};
