// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows console's inside, shared by its files: construction and the
// factory (terminal_console_windows.cc), console modes and putting them back
// (terminal_modes_windows.cc), key events, the stream reader thread, lines and
// waits (terminal_input_windows.cc), frames (terminal_frame_windows.cc).
// Nothing outside terminal/ includes it.
#pragma once

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/fatal_restore.h"
#include "terminal/answer_editing.h"
#include "terminal/console_keys_windows.h"
#include "terminal/console_signals_windows.h"
#include "terminal/dos_screen.h"
#include "terminal/frame_parts.h"
#include "terminal/key_decoder.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_renderer.h"

namespace terminal_console_impl {

constexpr size_t OUTPUT_LIMIT = 65536;
constexpr int CTRL_L = 0x0C;
constexpr int ESC = 0x1B;

// Standard input that is not a console (a pipe, a file) is read by a thread
// of its own, so that every wait is one WaitForMultipleObjects on its event
// and the ending events' one, and uses no CPU.
struct StreamReader {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE ready = nullptr;  // manual reset: bytes are waiting, or the stream has ended
  CRITICAL_SECTION lock;
  std::string bytes;
  bool ended = false;
};
DWORD WINAPI read_stream(void* context);

// What puts the console back on every way out (the program's end, exit()).
struct ConsoleHooks {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  DWORD in_found = 0;
  DWORD out_found = 0;
  UINT code_page_found = 0;
  bool in_modified = false;
  bool out_modified = false;
  bool entered = false;
  std::string leave;
};
extern ConsoleHooks hooks;

// Writes all of bytes; an error drops the rest.
void write_all(HANDLE handle, const std::string& bytes);
void hooks_restore();
int64_t now_milliseconds();

class WindowsConsole final : public StandardConsole {
 public:
  WindowsConsole(HANDLE in, HANDLE out);
  ~WindowsConsole() override { restore(); }

  void write(std::string_view bytes) override {
    if (screen_) {
      model_.feed(bytes);
      given_back_ = false;
      return;
    }
    out_.append(bytes);
    if (out_.size() >= OUTPUT_LIMIT) flush();
  }
  void flush() override;
  int getch() override;
  bool kbhit() override;
  bool input_ended() override;
  bool wait_key_until(int64_t deadline_seconds) override {
    return wait_key_until_ms(deadline_seconds * 1000, Waiting::for_input);
  }
  bool wait_key_for_ms(uint32_t ms) override {
    return wait_key_until_ms(now_milliseconds() + ms, Waiting::pause);
  }
  int line_getc() override;
  void discard_begun_line() override;
  int64_t now_seconds() override { return now_milliseconds() / 1000; }
  void restore() override;
  void line_field(size_t characters) override {
    field_ = answer_field_narrowed(field_, characters);
  }
  void drop_rest_of_key() override {
    if (console_in_ && second_code()) keys_.pop_front();
  }
  void status(std::string_view text) override {
    status_ = text;
    status_over_ = !status_.empty() && rows_ <= DOS_ROWS;
  }
  bool on_terminal() const override { return interactive_; }
  void screen_help(const ScreenHelp* help) override {
    help_ = help;
    help_open_ = false;
  }

 private:
  enum class Wait { Ready, TimedOut, Interrupted };
  enum class Waiting : uint8_t { for_input, pause };
  static constexpr int SECOND_CODE = CONSOLE_SECOND_CODE;

  Wait wait_input(int64_t timeout_ms, Waiting waiting = Waiting::for_input);
  bool wait_key_until_ms(int64_t deadline_ms, Waiting waiting);
  void set_line_mode(bool line);

  // Console input: key events into keys_.
  void take_console_events();
  void take_terminal_keys();
  bool second_code() const { return !keys_.empty() && (keys_.front() & SECOND_CODE); }
  int take_key() {
    const int key = keys_.front() & ~SECOND_CODE;
    keys_.pop_front();
    return key;
  }
  bool edit_line();
  int console_line_getc();

  // Stream input: bytes, decoded as on Linux.
  bool take_stream_bytes();
  bool unread() const { return in_pos_ < in_.size(); }
  bool key_waiting() const { return decoder_.has_key() || unread(); }
  bool byte_follows();
  int next_byte();
  void decode_byte(int byte);

  void measure();
  Frame compose();

  HANDLE in_handle_;
  HANDLE out_handle_;
  bool console_in_ = false;
  bool screen_ = false;
  bool interactive_ = false;
  bool given_back_ = false;
  bool line_mode_ = false;
  DWORD keys_mode_ = 0;
  DWORD line_input_mode_ = 0;
  std::string out_;

  std::deque<int> keys_;  // from the console's key events
  std::string line_;      // a line read from the console in line mode
  size_t line_pos_ = 0;

  StreamReader* reader_ = nullptr;
  std::string in_;
  size_t in_pos_ = 0;
  bool ended_ = false;
  KeyDecoder decoder_;
  bool line_begun_ = false;

  DosScreen model_;
  std::unique_ptr<TerminalRenderer> renderer_;
  std::string status_;
  bool status_over_ = false;
  const ScreenHelp* help_ = nullptr;
  bool help_open_ = false;
  bool editing_ = false;
  int rows_ = DOS_ROWS;
  int columns_ = DOS_COLUMNS;
  bool resized_ = false;
  bool too_small_ = false;
  bool notice_shown_ = false;
  size_t field_ = 0;
  int draws_since_wait_ = 0;
  std::string echo_;
  size_t echoed_ = 0;  // of a line's first characters, those the model shows already
  std::string answer_;
  size_t answer_pos_ = 0;
  std::map<size_t, std::vector<std::string>> history_;
};

}  // namespace terminal_console_impl
