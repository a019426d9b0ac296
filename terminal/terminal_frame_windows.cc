// SPDX-License-Identifier: GPL-2.0-or-later
// Frames on Windows: the DOS screen model with the status row, the key line
// and the F1 panel, drawn as differences, or the bytes as written.
#include "terminal/terminal_console_impl_windows.h"

namespace terminal_console_impl {

void write_all(HANDLE handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                   nullptr) ||
        n == 0) {
      return;  // nobody left to show it to
    }
    done += n;
  }
}

void WindowsConsole::flush() {
  if (!screen_) {
    if (out_.empty()) return;
    write_all(out_handle_, out_);
    out_.clear();
    return;
  }
  if (given_back_) return;
  if (resized_) {
    resized_ = false;
    measure();
    renderer_->invalidate();
  }
  std::string out;
  if (!hooks.entered) {
    out = renderer_->enter();
    renderer_->invalidate();
    notice_shown_ = false;
    hooks.entered = true;
  }
  if (too_small_) {
    if (!notice_shown_) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "fq36adj needs a console of 80x25 or more (this one is %dx%d): enlarge it\n"
                    "or press Ctrl-C to leave the program",
                    columns_, rows_);
      out += renderer_->notice(text);
      notice_shown_ = true;
    }
  } else {
    out += renderer_->draw(compose());
  }
  if (out.empty()) return;
  ++draws_since_wait_;
  write_all(out_handle_, out);
}

// The frame as on every terminal (frame_parts.h).
Frame WindowsConsole::compose() {
  return frame_compose(model_, interactive_, draws_since_wait_ == 0, editing_,
                       {rows_, status_, status_over_, help_, help_open_});
}

}  // namespace terminal_console_impl
