// SPDX-License-Identifier: GPL-2.0-or-later
// What a Linux process can do instead of masking interrupts: for the length
// of one exchange it runs in the real-time scheduling class when it may, and
// as before when it may not. Used by the hardware links.
#pragma once

#include "platform/sys.h"

// Above ordinary tasks, below the kernel's threaded interrupt handlers (50),
// so that the serial port's own interrupts still get through.
inline constexpr int EXCHANGE_PRIORITY = 40;

class ExchangePriority {
 public:
  explicit ExchangePriority(Sys& sys) : sys_(sys) {}

  // Once, before root is given up: locks the pages mapped so far (no page
  // fault in mid-exchange) and, as root, keeps the right to the real-time
  // class for the dropped process. Whatever is refused is skipped.
  void prepare();
  void enter();  // interrupts_disable
  void leave();  // interrupts_enable

 private:
  Sys& sys_;
  int priority_ = 0;
  bool entered_ = false;
};
