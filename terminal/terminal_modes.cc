// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's modes and the signal hooks that put it back on every way out.
#include "terminal/terminal_console_impl.h"

namespace terminal_console_impl {

TerminalHooks hooks;
std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_fatal[NSIG];  // by signal number
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

void hooks_leave_screen() {
  if (!hooks.entered) return;
  size_t done = 0;
  while (done < hooks.leave_size) {
    const ssize_t n = ::write(hooks.out_fd, hooks.leave + done, hooks.leave_size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  hooks.entered = 0;
}

void hooks_restore() {
  hooks_leave_screen();
  if (!hooks.modified) return;
  tcsetattr(hooks.fd, TCSANOW, &hooks.found);
  hooks.modified = 0;
}

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  hooks_restore();
  sigaction(signal_number, &previous_fatal[signal_number], nullptr);
  // A fault comes back by itself when the instruction runs again; anything
  // sent (abort, kill, the quit key) is raised anew.
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  if (!fault || !info || info->si_code <= 0) raise(signal_number);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  // The shell that stopped us set its own modes; ours come back, and the
  // screen is drawn again at the next wait.
  if (hooks.modified) tcsetattr(hooks.fd, TCSANOW, &hooks.current);
  continued = 1;
  errno = saved_errno;
}

void on_resize(int) { resized = 1; }

void on_stop(int);

void install_stop_handler() {
  struct sigaction stop {};
  stop.sa_handler = on_stop;
  stop.sa_flags = SA_RESTART;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
}

// Stopped from outside: the shell gets its screen and its modes back while
// we are stopped; on the way on, ours return (the redraw follows at the next wait).
void on_stop(int) {
  const int saved_errno = errno;
  hooks_leave_screen();
  if (hooks.modified) tcsetattr(hooks.fd, TCSANOW, &hooks.found);
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  // Continued here.
  install_stop_handler();
  if (hooks.modified) tcsetattr(hooks.fd, TCSANOW, &hooks.current);
  continued = 1;
  errno = saved_errno;
}

[[noreturn]] void on_terminate() {
  hooks_restore();
  if (previous_terminate) previous_terminate();
  std::abort();
}

void install_hooks_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(hooks_restore);
  previous_terminate = std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const EndingSignal& row : ending_signals()) {
    if (row.end == SignalEnd::at_once) sigaction(row.number, &action, &previous_fatal[row.number]);
  }
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  cont.sa_flags = SA_RESTART;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, nullptr);
  struct sigaction resize {};
  resize.sa_handler = on_resize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  install_stop_handler();
}

void TerminalConsole::restore() {
  if (screen_) wipe_side_rows();
  // The shell's prompt must not follow a question printed as plain text.
  if (screen_ && !given_back_) write_all(out_fd_, renderer_->end_line());
  if (screen_ && hooks.out_fd == out_fd_) hooks_leave_screen();
  given_back_ = true;
  set_mode(Mode::Found);
}

void TerminalConsole::set_mode(Mode mode) {
  if (!terminal_ || mode_ == mode) return;
  const termios& modes = mode == Mode::Keys ? keys_ : mode == Mode::Line ? line_ : found_;
  while (tcsetattr(in_fd_, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
  mode_ = mode;
  if (hooked_ && hooks.fd == in_fd_) {
    hooks.current = modes;
    hooks.modified = mode != Mode::Found;
  }
}

void TerminalConsole::measure() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
  renderer_->resize(rows_, columns_);
  too_small_ = renderer_->addressable() && (rows_ < DOS_ROWS || columns_ < DOS_COLUMNS);
  notice_shown_ = false;
  status_over_ = status_over_ && rows_ <= DOS_ROWS;
}

// A resize or a continue after a stop: the whole screen is drawn again.
void TerminalConsole::take_events() {
  if (resized) {
    resized = 0;
    measure();
    renderer_->invalidate();
  }
  if (continued) {
    continued = 0;
    renderer_->invalidate();
    notice_shown_ = false;
  }
}

}  // namespace terminal_console_impl
