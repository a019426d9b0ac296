// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fatal_restore.h"

#include <csignal>
#include <cstdlib>

namespace {

// The terminal and the serial devices: a few holders at most.
constexpr int RESTORE_SLOTS = 8;
FatalRestore restores[RESTORE_SLOTS];
// Signal handlers read this count, hence the volatile sig_atomic_t.
volatile std::sig_atomic_t restores_added = 0;
FatalRestore ending_hooks[RESTORE_SLOTS];
volatile std::sig_atomic_t ending_hooks_added = 0;

void add_once(FatalRestore* list, volatile std::sig_atomic_t& added, FatalRestore fn) {
  for (int i = 0; i < added; ++i) {
    if (list[i] == fn) return;
  }
  if (added < RESTORE_SLOTS) {
    // The slot is written before the count that the run loops go by; the other order would let a
    // handler call an empty slot.
    list[added] = fn;
    added = added + 1;
  }
}

}  // namespace

void fatal_restore_add(FatalRestore fn) {
  // A local static, so the exit handler is registered once, at the first add.
  static const bool at_exit = std::atexit(fatal_restore_run) == 0;
  (void)at_exit;
  add_once(restores, restores_added, fn);
}

// The list is not emptied, so a run from a signal and another at exit both call each restore.
void fatal_restore_run() {
  for (int i = 0; i < restores_added; ++i) restores[i]();
}

void ending_hook_add(FatalRestore fn) { add_once(ending_hooks, ending_hooks_added, fn); }

void ending_hooks_run() {
  for (int i = 0; i < ending_hooks_added; ++i) ending_hooks[i]();
}
