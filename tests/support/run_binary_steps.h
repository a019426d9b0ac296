// SPDX-License-Identifier: GPL-2.0-or-later
// The steps of run_binary that are the same on every platform: the run's
// folder, its files and the program's arguments before the start, and what
// the run left, after it. Each platform's run_binary starts the program.
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_binary.h"

// Makes run.directory with what options put there; the program's arguments.
std::vector<std::string> run_binary_prepare(const BinaryOptions& options, BinaryRun& run);
// Reads the link log and the state file the run left.
void run_binary_collect(BinaryRun& run);
