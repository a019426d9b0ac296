// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/port_wait.h"

#include "link/running_link.h"

// Keeps the wait limit, in microseconds, in whichever link is running at the call.
void port_wait_limit_set(uint32_t limit_us) { link_current().wait_limit_us = limit_us; }
uint32_t port_wait_limit_us() { return link_current().wait_limit_us; }

PortWaitBound::PortWaitBound(uint32_t limit_ms) : link_(link_current()) {
  link_.wait_limit_us = limit_ms * 1000;
}

// Clears the link captured at construction, even if another is running by now.
PortWaitBound::~PortWaitBound() { link_.wait_limit_us = 0; }
