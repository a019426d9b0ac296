// SPDX-License-Identifier: GPL-2.0-or-later
// Frames: the DOS screen model with the status row, the key line and the F1 panel, drawn as
// differences.
#include "terminal/terminal_console_impl.h"

namespace terminal_console_impl {

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // The program is ending: a signal broke the wait on a terminal that
    // does not take output, and the rest is given up after a short bound.
    if (console_pending_signal()) {
      if (!output_stalled &&
          !platform_write_within(fd, bytes.data() + done, bytes.size() - done, ENDING_WRITE_MS)) {
        output_stalled = 1;
      }
      return;
    }
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      poll(&out, 1, -1);
      continue;
    }
    return;
  }
}

void TerminalConsole::flush() {
  if (!screen_) {
    if (out_.empty()) return;
    write_all(out_fd_, out_);
    out_.clear();
    return;
  }
  // A flush on the way out must not take the screen over again.
  if (given_back_) return;
  take_events();
  std::string out;
  if (!hooks.entered && hooks.out_fd == out_fd_) {
    out = renderer_->enter();
    renderer_->invalidate();
    notice_shown_ = false;
    hooks.entered = 1;
  }
  if (too_small_) {
    if (!notice_shown_) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "fq36adj needs a terminal of 80x25 or more (this one is %dx%d): enlarge it\n"
                    "or press Ctrl-C to leave the program",
                    columns_, rows_);
      out += renderer_->notice(text);
      notice_shown_ = true;
    }
  } else {
    // Printed as plain text, a screen's keys stand as a line before it, once
    // each time they change (a wait's keys, the screen's again).
    if (plain() && terminal_ && help_ != keys_printed_) {
      keys_printed_ = help_;
      if (help_ && !help_->keys.empty()) {
        DosRow row{};
        put_text(row, 0, "keys: " + std::string(help_->keys), Cell{});
        out += renderer_->end_line() + renderer_->text_line(row);
      }
    }
    out += renderer_->draw(compose());
  }
  if (out.empty()) return;
  ++draws_since_wait_;
  write_all(out_fd_, out);
}

void TerminalConsole::print_note(std::string_view text) {
  if (given_back_) return;
  flush();
  DosRow row{};
  put_text(row, 0, "-- " + std::string(text), Cell{});
  write_all(out_fd_, renderer_->end_line() + renderer_->text_line(row));
}

void TerminalConsole::wipe_side_rows() {
  if (!interactive_ || given_back_ || !hooks.entered || hooks.out_fd != out_fd_) return;
  if (renderer_->alternate_screen() || too_small_) return;
  status_.clear();
  status_over_ = false;
  help_ = nullptr;
  help_open_ = false;
  write_all(out_fd_, renderer_->draw(compose()));
}

Frame TerminalConsole::compose() {
  return frame_compose(model_, interactive_, draws_since_wait_ == 0, editing_,
                       {rows_, status_, status_over_, help_, help_open_});
}
}  // namespace terminal_console_impl
