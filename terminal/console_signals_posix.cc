// SPDX-License-Identifier: GPL-2.0-or-later
// The signals that end the program, met the POSIX way.
#include "terminal/console_signals_posix.h"

#include <cerrno>

#include "platform/fatal_restore.h"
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

void on_signal(int signal_number) {
  console_signal_note(signal_number);
  ending_hooks_run();
}

struct sigaction previous_fatal[NSIG];  // by signal number

// What the program holds goes back (the terminal, a serial device), then
// the signal takes its course.
void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  fatal_restore_run();
  sigaction(signal_number, &previous_fatal[signal_number], nullptr);
  // A fault comes back by itself when the instruction runs again; anything
  // sent (abort, kill, the quit key) is raised anew.
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  if (!fault || !info || info->si_code <= 0) raise(signal_number);
  errno = saved_errno;
}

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

bool signal_ignored(int sig) {
  struct sigaction found {};
  return sigaction(sig, nullptr, &found) == 0 && !(found.sa_flags & SA_SIGINFO) &&
         found.sa_handler == SIG_IGN;
}

void console_fatal_signals_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const EndingSignal& row : ENDING_SIGNALS) {
    // One the caller ignores (the quit key under a script) stays ignored.
    if (row.end == SignalEnd::at_once && !signal_ignored(row.number)) {
      sigaction(row.number, &action, &previous_fatal[row.number]);
    }
  }
}

// Output that has nowhere to go (SIGPIPE) and a timer nobody set end the
// program the same way, with the terminal restored and the state saved,
// instead of killing it where it stands. A file grown past its limit
// (SIGXFSZ) is ignored, so that the write fails with EFBIG and is reported
// as the write error it is.
// Installed once, before anything that could block: a signal the caller
// ignored at start is left ignored, then and at every later call.
void console_signals_install() {
  static sigset_t ignored_at_start = [] {
    sigset_t set;
    sigemptyset(&set);
    for (int n = 1; n <= SIGRTMAX; ++n) {
      if (signal_ignored(n)) sigaddset(&set, n);
    }
    return set;
  }();
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read must wake up
  const sigset_t unwound = unwound_signals();
  for (int n = 1; n <= SIGRTMAX; ++n) {
    if (sigismember(&unwound, n) == 1 && sigismember(&ignored_at_start, n) != 1) {
      sigaction(n, &action, nullptr);
    }
  }
  console_fatal_signals_install();
}
