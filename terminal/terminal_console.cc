// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_console_impl.h"

namespace terminal_console_impl {

TerminalConsole::TerminalConsole(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), esc_wait_ms_(esc_wait_ms(std::getenv("ESCDELAY"))) {
  terminal_ = isatty(in_fd_) && tcgetattr(in_fd_, &found_) == 0;
  if (isatty(out_fd_)) {
    TerminalCapabilities caps;
    std::string why;
    const bool known = terminal_capabilities_load(nullptr, out_fd_, caps, why);
    renderer_ = std::make_unique<TerminalRenderer>(std::move(caps));
    screen_ = true;
    interactive_ = terminal_ && renderer_->addressable();
    if (!renderer_->addressable()) {
      if (known) why = "this terminal type cannot clear the screen and place the cursor";
      const std::string line = "fq36adj: " + why + "; the screens are printed as plain text\r\n";
      write_all(out_fd_, line);
    }
    measure();
  }
  if (!terminal_ && !screen_) return;

  if (terminal_) {
    // Keys: one byte at a time without echo. Enter stays 0x0D, and Ctrl-S,
    // Ctrl-Q, Ctrl-V, Ctrl-O, Ctrl-\ and Ctrl-Z arrive as keys. Ctrl-C still
    // raises SIGINT, so it ends the program cleanly on every screen, including
    // those waiting in the link.
    keys_ = found_;
    keys_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    keys_.c_lflag |= ISIG;
    keys_.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    keys_.c_cc[VMIN] = 1;
    keys_.c_cc[VTIME] = 0;
    keys_.c_cc[VQUIT] = _POSIX_VDISABLE;
    keys_.c_cc[VSUSP] = _POSIX_VDISABLE;

    // Lines: the terminal's own line editing and echo; Return ends the line
    // as "\n". Used where the screen is not drawn here.
    line_ = found_;
    line_.c_lflag |= ICANON | ECHO | ISIG;
    line_.c_iflag |= ICRNL;
    line_.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
  }

  install_hooks_once();
  hooks.modified = 0;
  hooks.fd = terminal_ ? in_fd_ : -1;
  hooks.found = found_;
  hooks.entered = 0;
  if (screen_) {
    const std::string leave = renderer_->leave();
    hooks.out_fd = out_fd_;
    hooks.leave_size = std::min(leave.size(), sizeof hooks.leave);
    std::memcpy(hooks.leave, leave.data(), hooks.leave_size);
  }
  hooked_ = true;
  // Keys typed while the program works must not be echoed into the screen, so
  // the terminal rests in key mode and takes line mode only while a line is read.
  set_mode(Mode::Keys);
}

TerminalConsole::~TerminalConsole() {
  restore();
  if (hooked_ && hooks.fd == in_fd_) {
    hooks.modified = 0;
    hooks.fd = -1;
  }
  if (hooked_ && screen_ && hooks.out_fd == out_fd_) hooks.out_fd = -1;
}

}  // namespace terminal_console_impl

std::unique_ptr<StandardConsole> terminal_console_create(int in_fd, int out_fd) {
  return std::make_unique<terminal_console_impl::TerminalConsole>(in_fd, out_fd);
}
