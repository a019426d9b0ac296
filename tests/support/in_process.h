// SPDX-License-Identifier: GPL-2.0-or-later
// The program run in this process, as its entry would run it with these
// arguments (the program's name put first) and the batch operations bound:
// for the tests whose link is a fake device installed in this process.
#pragma once

#include <string>
#include <vector>

int program_in_process(std::vector<std::string> args);
