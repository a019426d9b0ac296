// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/exchange_priority.h"

#include <sched.h>
#include <sys/mman.h>

#include <algorithm>

void ExchangePriority::prepare() {
  // Current pages only: locking future ones would make later allocations
  // fail once the memory-lock limit is reached.
  (void)sys_.mlockall(MCL_CURRENT);
  // Already real-time (started under chrt, say): leave it as it is.
  if (sys_.sched_getscheduler() != SCHED_OTHER) return;
  rlimit limit{};
  if (sys_.geteuid() == 0) {
    limit.rlim_cur = limit.rlim_max = EXCHANGE_PRIORITY;
    (void)sys_.setrlimit(RLIMIT_RTPRIO, &limit);
    priority_ = EXCHANGE_PRIORITY;
    return;
  }
  if (sys_.getrlimit(RLIMIT_RTPRIO, &limit) != 0) return;
  priority_ = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, EXCHANGE_PRIORITY));
}

void ExchangePriority::enter() {
  if (priority_ <= 0 || entered_) return;
  if (sys_.sched_setscheduler(SCHED_FIFO, priority_) == 0) {
    entered_ = true;
  } else {
    priority_ = 0;  // refused once, not asked again
  }
}

void ExchangePriority::leave() {
  if (!entered_) return;
  (void)sys_.sched_setscheduler(SCHED_OTHER, 0);
  entered_ = false;
}
