// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fatal_restore.h"

#include <csignal>
#include <cstdlib>

namespace {

// The terminal and the serial devices: a few holders at most.
constexpr int RESTORE_SLOTS = 8;
FatalRestore restores[RESTORE_SLOTS];
volatile std::sig_atomic_t restores_added = 0;

}  // namespace

void fatal_restore_add(FatalRestore fn) {
  static const bool at_exit = std::atexit(fatal_restore_run) == 0;
  (void)at_exit;
  for (int i = 0; i < restores_added; ++i) {
    if (restores[i] == fn) return;
  }
  if (restores_added < RESTORE_SLOTS) {
    restores[restores_added] = fn;
    restores_added = restores_added + 1;
  }
}

void fatal_restore_run() {
  for (int i = 0; i < restores_added; ++i) restores[i]();
}
