// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows console's modes: keys or lines on input, virtual-terminal output,
// the window's size, and putting them back on every way out.
#include "terminal/terminal_console_impl_windows.h"

namespace terminal_console_impl {

// Switches the console between key and line input, measures its window, and undoes the changes
// recorded in this shared state, whose flags make a repeated restore do nothing.
ConsoleHooks hooks;

void hooks_restore() {
  // Sent before the output mode goes back, since the found mode may not interpret escape
  // sequences.
  if (hooks.entered) write_all(hooks.out, hooks.leave);
  hooks.entered = false;
  if (hooks.in_modified) SetConsoleMode(hooks.in, hooks.in_found);
  hooks.in_modified = false;
  if (hooks.out_modified) {
    SetConsoleMode(hooks.out, hooks.out_found);
    SetConsoleOutputCP(hooks.code_page_found);
  }
  hooks.out_modified = false;
}

void WindowsConsole::restore() {
  if (screen_ && !given_back_) write_all(out_handle_, renderer_->end_line());
  given_back_ = true;
  hooks_restore();
}

void WindowsConsole::set_line_mode(bool line) {
  if (!console_in_ || line_mode_ == line) return;
  SetConsoleMode(in_handle_, line ? line_input_mode_ : keys_mode_);
  line_mode_ = line;
}

void WindowsConsole::measure() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(out_handle_, &info)) {
    // The window's edges are inclusive, so Top 0 and Bottom 24 give 25 rows; if the query fails,
    // the earlier size stands.
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
  }
  renderer_->resize(rows_, columns_);
  too_small_ = renderer_->addressable() && (rows_ < DOS_ROWS || columns_ < DOS_COLUMNS);
  notice_shown_ = false;
  // Measuring can clear this flag but never set it.
  status_over_ = status_over_ && rows_ <= DOS_ROWS;
}

}  // namespace terminal_console_impl
