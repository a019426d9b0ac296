// SPDX-License-Identifier: GPL-2.0-or-later
// Windows has no signals to speak of: the console's control events take
// their place. Ctrl-C and Ctrl-Break end the program as SIGINT does on
// Linux; closing the window, logging off and shutting down as SIGHUP, with
// the same exit statuses (130, 129).
#include "terminal/console_signals_windows.h"

#include <csignal>

#include "platform/fatal_restore.h"
#include "terminal/console.h"

namespace {

// The numbers Linux gives them, for the exit status and the messages.
constexpr int INTERRUPT = 2;
constexpr int HANG_UP = 1;

HANDLE signalled = CreateEventW(nullptr, TRUE, FALSE, nullptr);

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      console_signal_note(INTERRUPT);
      SetEvent(signalled);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      console_signal_note(HANG_UP);
      SetEvent(signalled);
      // Windows ends the process as soon as this returns: it waits here while
      // the program saves its state and ends on its own (Windows allows some
      // seconds for it).
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

void on_terminate_request(int) {
  console_signal_note(SIGTERM);
  SetEvent(signalled);
  std::signal(SIGTERM, on_terminate_request);
}

// A fault or an abort: what the program holds goes back (the console's
// modes, a COM port's settings), then the end takes its course.
void on_fatal_signal(int signal_number) {
  fatal_restore_run();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

HANDLE console_signal_event() { return signalled; }

void console_fatal_signals_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (const int signal_number : {SIGSEGV, SIGILL, SIGFPE, SIGABRT}) {
    std::signal(signal_number, on_fatal_signal);
  }
}

void console_signals_install() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::signal(SIGTERM, on_terminate_request);
  console_fatal_signals_install();
}
