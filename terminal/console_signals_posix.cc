// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end the program, met the POSIX way.
#include "terminal/console_signals_posix.h"

#include "terminal/console.h"

namespace {

// SIGXFSZ is not among them: it is ignored, and the write it stops fails.
constexpr EndingSignal ENDING_SIGNALS[] = {
    {SIGHUP, SignalEnd::unwound},  {SIGINT, SignalEnd::unwound},    {SIGQUIT, SignalEnd::at_once},
    {SIGILL, SignalEnd::at_once},  {SIGTRAP, SignalEnd::unwound},   {SIGABRT, SignalEnd::at_once},
    {SIGBUS, SignalEnd::at_once},  {SIGFPE, SignalEnd::at_once},    {SIGUSR1, SignalEnd::unwound},
    {SIGSEGV, SignalEnd::at_once}, {SIGUSR2, SignalEnd::unwound},   {SIGPIPE, SignalEnd::unwound},
    {SIGALRM, SignalEnd::unwound}, {SIGTERM, SignalEnd::unwound},   {SIGSTKFLT, SignalEnd::unwound},
    {SIGXCPU, SignalEnd::unwound}, {SIGVTALRM, SignalEnd::unwound}, {SIGPROF, SignalEnd::unwound},
    {SIGIO, SignalEnd::unwound},   {SIGPWR, SignalEnd::unwound},    {SIGSYS, SignalEnd::unwound},
};

void on_signal(int signal_number) { console_signal_note(signal_number); }

}  // namespace

std::span<const EndingSignal> ending_signals() { return ENDING_SIGNALS; }

sigset_t unwound_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const EndingSignal& s : ENDING_SIGNALS) {
    if (s.end == SignalEnd::unwound) sigaddset(&set, s.number);
  }
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) sigaddset(&set, n);
  return set;
}

// Output that has nowhere to go (SIGPIPE) and a timer nobody set end the
// program the same way, with the terminal restored and the state saved,
// instead of killing it where it stands. A file grown past its limit
// (SIGXFSZ) is ignored, so that the write fails with EFBIG and is reported
// as the write error it is.
void console_signals_install() {
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read must wake up
  const sigset_t unwound = unwound_signals();
  for (int n = 1; n <= SIGRTMAX; ++n) {
    if (sigismember(&unwound, n) == 1) sigaction(n, &action, nullptr);
  }
}
