// SPDX-License-Identifier: GPL-2.0-or-later
// The POSIX signals that end the program, for the terminal console's hooks
// and waits (console.h has the portable side).
#pragma once

#include <signal.h>

#include <cstdint>
#include <span>

// The one list of signals whose default action ends the program, and how
// each is met: unwound ends through ProgramSignalled (the program's normal
// end runs); at_once puts the terminal back and lets the signal take its
// course (faults, abort, the quit key). The real-time signals are unwound too.
enum class SignalEnd : uint8_t { unwound, at_once };
struct EndingSignal {
  int number;
  SignalEnd end;
};
std::span<const EndingSignal> ending_signals();
// Every unwound signal, the real-time ones included.
sigset_t unwound_signals();

// Whether the caller left sig ignored (nohup, trap '' INT): such a signal
// stays ignored, as the caller asked.
bool signal_ignored(int sig);
