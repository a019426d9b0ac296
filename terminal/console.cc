// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/console.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/fatal_restore.h"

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

ConsoleBackend* backend = nullptr;
volatile std::sig_atomic_t pending_signal = 0;

void on_signal(int signal_number) {
  pending_signal = signal_number;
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

ConsoleBackend& active() {
  if (!backend) {
    std::fputs("fq36adj: internal error: no console installed\n", stderr);
    std::abort();
  }
  return *backend;
}

void check_signal() {
  if (pending_signal) throw ProgramSignalled{pending_signal};
}

// Output must be on the screen before the program blocks for a key; while
// keys are already waiting it does not block, so the redraws of a key that
// arrives as two codes, or of keys typed ahead, go out together.
void flush_unless_key_waiting() {
  if (!active().kbhit()) active().flush();
}

}  // namespace

void console_install(ConsoleBackend* b) { backend = b; }

void console_write(std::string_view bytes) { active().write(bytes); }
void console_putc(char c) { active().write(std::string_view(&c, 1)); }

void console_printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n >= 0 && n < static_cast<int>(sizeof buffer)) {
    active().write(std::string_view(buffer, static_cast<size_t>(n)));
  } else if (n >= 0) {
    // Longer than the buffer: formatted again in full rather than cut.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    active().write(text);
  }
  va_end(again);
}

void console_flush() { active().flush(); }

int console_getch() {
  check_signal();
  flush_unless_key_waiting();
  int key = active().getch();
  check_signal();
  if (key < 0) throw InputEnded{};
  return key;
}

bool console_kbhit() {
  check_signal();
  if (active().kbhit()) return true;
  // A loop that polls shows what it drew between polls.
  active().flush();
  if (active().input_ended()) throw InputEnded{};
  return false;
}

namespace {

// A wait for a key shows what was drawn before it and lets a signal end it
// on either side.
template <typename Wait>
bool checked_wait(Wait wait) {
  check_signal();
  flush_unless_key_waiting();
  const bool hit = wait();
  check_signal();
  return hit;
}

}  // namespace

bool console_wait_key_until(int64_t deadline_seconds) {
  return checked_wait([&] { return active().wait_key_until(deadline_seconds); });
}

bool console_wait_key_for_ms(uint32_t ms) {
  return checked_wait([&] { return active().wait_key_for_ms(ms); });
}

int console_line_getc() {
  check_signal();
  active().flush();
  int c = active().line_getc();
  check_signal();
  if (c < 0) throw InputEnded{};
  return c;
}

void console_discard_begun_line() { active().discard_begun_line(); }

int64_t console_now_seconds() { return active().now_seconds(); }

void console_line_field(size_t characters) { active().line_field(characters); }
void console_drop_rest_of_key() { active().drop_rest_of_key(); }
void console_status(std::string_view text) { active().status(text); }
namespace {
const ScreenHelp* shown_help = nullptr;
}  // namespace

void console_screen_help(const ScreenHelp* help) {
  shown_help = help;
  active().screen_help(help);
}
const ScreenHelp* console_screen_help_shown() { return shown_help; }
bool console_on_terminal() { return active().on_terminal(); }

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

int console_pending_signal() { return pending_signal; }
