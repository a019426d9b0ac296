// SPDX-License-Identifier: GPL-2.0-or-later
// The console on the process's standard input and output. On a terminal keys
// are read raw, and the terminal is restored on every way out. Where standard
// output is a terminal, the console's bytes are drawn through the DOS screen
// model and typed lines are edited by the program; elsewhere lines are the
// terminal's own (cooked). On a pipe or file keys and lines are bytes of one
// stream, in order, and output is the bytes as written.
#pragma once

#include <memory>

#include "terminal/console.h"

// The console as the program entry holds it: the console layer's backend,
// and what only the entry does with it.
class StandardConsole : public ConsoleBackend {
 public:
  // Puts the terminal back as it was found (idempotent), so that the
  // program's last words on standard error are seen.
  virtual void restore() = 0;
};

std::unique_ptr<StandardConsole> terminal_console_create(int in_fd = 0, int out_fd = 1);
