// SPDX-License-Identifier: GPL-2.0-or-later
// The console on Windows. In a console window the screens are drawn from the
// same DOS screen model as on a Linux terminal, through the console's
// virtual-terminal sequences (Windows 10 and later); keys come as the
// console's key events (ReadConsoleInputW) and are turned into the IBM PC's
// codes here; a resize redraws. A console without virtual-terminal support
// gets the screens as plain text. On a pipe or a file keys and lines are
// bytes of one stream and output is the bytes as written, exactly as the
// Linux build's. This file sets the console up and gives it out; its other
// parts are the terminal_*_windows.cc files around terminal_console_impl_windows.h.
#include <io.h>

#include "terminal/terminal_console_impl_windows.h"

namespace terminal_console_impl {

WindowsConsole::WindowsConsole(HANDLE in, HANDLE out) : in_handle_(in), out_handle_(out) {
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  console_in_ = GetConsoleMode(in_handle_, &in_mode) != 0;
  const bool console_out = GetConsoleMode(out_handle_, &out_mode) != 0;
  static const bool at_exit = std::atexit(hooks_restore) == 0;
  (void)at_exit;
  fatal_restore_add(hooks_restore);
  console_fatal_signals_install();
  if (console_out) {
    hooks.out = out_handle_;
    hooks.out_found = out_mode;
    hooks.code_page_found = GetConsoleOutputCP();
    const bool vt = SetConsoleMode(out_handle_, out_mode | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    hooks.out_modified = true;
    TerminalCapabilities caps;
    std::string why;
    if (vt) {
      terminal_capabilities_load(nullptr, -1, caps, why);
      // The cells' line drawing and arrows go out as UTF-8.
      caps.utf8 = SetConsoleOutputCP(CP_UTF8) != 0;
    }
    renderer_ = std::make_unique<TerminalRenderer>(std::move(caps));
    screen_ = true;
    interactive_ = console_in_ && renderer_->addressable();
    if (!renderer_->addressable()) {
      write_all(out_handle_,
                "fq36adj: this console has no virtual-terminal support (Windows 10 and later "
                "have it); the screens are printed as plain text\r\n");
    }
    hooks.leave = renderer_->leave();
    measure();
  }
  if (console_in_) {
    hooks.in = in_handle_;
    hooks.in_found = in_mode;
    // Keys one at a time without echo; Ctrl-C still ends the program (as the
    // console's control event), and a resize arrives as an event.
    keys_mode_ = ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS |
                 (in_mode & ENABLE_QUICK_EDIT_MODE);
    line_input_mode_ = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                       ENABLE_EXTENDED_FLAGS | (in_mode & ENABLE_QUICK_EDIT_MODE);
    SetConsoleMode(in_handle_, keys_mode_);
    hooks.in_modified = true;
  } else {
    reader_ = new StreamReader;  // lives as long as its thread: to the end of the process
    reader_->handle = in_handle_;
    reader_->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    InitializeCriticalSection(&reader_->lock);
    HANDLE thread = CreateThread(nullptr, 0, read_stream, reader_, 0, nullptr);
    if (thread) {
      CloseHandle(thread);
    } else {
      ended_ = true;
    }
  }
}

}  // namespace terminal_console_impl

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

std::unique_ptr<StandardConsole> terminal_console_create(int in_fd, int out_fd) {
  return std::make_unique<terminal_console_impl::WindowsConsole>(handle_of(in_fd),
                                                                 handle_of(out_fd));
}
