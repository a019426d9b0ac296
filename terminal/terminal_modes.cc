// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's modes and the signal hooks that put it back on every way out.
#include "terminal/terminal_console_impl.h"

namespace terminal_console_impl {

TerminalHooks hooks;
std::terminate_handler previous_terminate = nullptr;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

volatile sig_atomic_t output_stalled = 0;

// On the way out, also from a signal handler: bounded, as the terminal may
// have stopped taking output.
void hooks_leave_screen() {
  if (!hooks.entered) return;
  if (!output_stalled &&
      !platform_write_within(hooks.out_fd, hooks.leave, hooks.leave_size, ENDING_WRITE_MS)) {
    output_stalled = 1;
  }
  hooks.entered = 0;
}

void hooks_restore() {
  hooks_leave_screen();
  if (!hooks.modified) return;
  tcsetattr(hooks.fd, TCSANOW, &hooks.found);
  hooks.modified = 0;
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
  fatal_restore_run();
  if (previous_terminate) previous_terminate();
  std::abort();
}

void install_hooks_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(hooks_restore);
  previous_terminate = std::set_terminate(on_terminate);
  // A fault, abort or the quit key: the terminal is put back (with any
  // device the link holds) before the signal takes its course.
  fatal_restore_add(hooks_restore);
  console_fatal_signals_install();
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
  if (!signal_ignored(SIGTSTP)) install_stop_handler();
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
