// The console on the process's standard input and output. On a terminal keys
// are read raw and lines cooked, and the terminal is restored on every way
// out; on a pipe or file keys and lines are bytes of one stream, in order.
#pragma once

#include <memory>

#include "platform/console.h"

std::unique_ptr<ConsoleBackend> terminal_console_create(int in_fd = 0, int out_fd = 1);
