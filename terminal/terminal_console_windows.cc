// SPDX-License-Identifier: GPL-2.0-or-later
// The console on Windows. In a console window the screens are drawn from the
// same DOS screen model as on a Linux terminal, through the console's
// virtual-terminal sequences (Windows 10 and later); keys come as the
// console's key events (ReadConsoleInputW) and are turned into the IBM PC's
// codes here; a resize redraws. A console without virtual-terminal support
// gets the screens as plain text. On a pipe or a file keys and lines are
// bytes of one stream and output is the bytes as written, exactly as the
// Linux build's.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/fatal_restore.h"
#include "terminal/console_keys_windows.h"
#include "terminal/console_signals_windows.h"
#include "terminal/dos_screen.h"
#include "terminal/frame_parts.h"
#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_renderer.h"

namespace {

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

DWORD WINAPI read_stream(void* context) {
  StreamReader& reader = *static_cast<StreamReader*>(context);
  for (;;) {
    char buffer[4096];
    DWORD n = 0;
    const bool got = ReadFile(reader.handle, buffer, sizeof buffer, &n, nullptr) && n > 0;
    EnterCriticalSection(&reader.lock);
    if (got) {
      reader.bytes.append(buffer, n);
    } else {
      reader.ended = true;
    }
    SetEvent(reader.ready);
    LeaveCriticalSection(&reader.lock);
    if (!got) return 0;
  }
}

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
ConsoleHooks hooks;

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

void hooks_restore() {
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

int64_t now_milliseconds() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100 ns ticks since 1601, to milliseconds since 1970.
  return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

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
  void line_field(size_t characters) override { field_ = characters; }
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
  void echo(int c);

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
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
  }
  renderer_->resize(rows_, columns_);
  too_small_ = renderer_->addressable() && (rows_ < DOS_ROWS || columns_ < DOS_COLUMNS);
  notice_shown_ = false;
  status_over_ = status_over_ && rows_ <= DOS_ROWS;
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

// The frame as on a Linux terminal: the DOS screen, the status row and the
// key line where the console has the room, the F1 panel over the screen.
Frame WindowsConsole::compose() {
  Frame frame;
  const int rows = interactive_ ? std::min(rows_, STATUS_ROW + 2) : DOS_ROWS;
  frame.rows.assign(static_cast<size_t>(std::max(rows, DOS_ROWS)), DosRow{});
  for (int r = 0; r < DOS_ROWS; ++r) frame.rows[r] = model_.row(r);
  frame.cursor_row = model_.cursor_row();
  frame.cursor_column = model_.cursor_column();
  frame.cursor_visible = (model_.cursor_visible() && draws_since_wait_ == 0) || editing_;
  frame.bells = model_.take_bells();
  if (!interactive_) return frame;
  frame_side_rows(frame, {rows_, status_, status_over_, help_, help_open_});
  return frame;
}

WindowsConsole::Wait WindowsConsole::wait_input(int64_t timeout_ms, Waiting waiting) {
  if (screen_ && timeout_ms != 0 && waiting == Waiting::for_input) {
    const bool held_back = draws_since_wait_ > 1;
    draws_since_wait_ = 0;
    if (held_back && !console_pending_signal()) flush();
    draws_since_wait_ = 0;
  }
  if (console_pending_signal()) return Wait::Interrupted;
  HANDLE watched[2] = {console_signal_event(), console_in_ ? in_handle_ : reader_->ready};
  const DWORD count = console_in_ || !ended_ ? 2 : 1;
  const DWORD timeout =
      timeout_ms < 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(timeout_ms, INT_MAX));
  const DWORD woke = WaitForMultipleObjects(count, watched, FALSE, timeout);
  if (woke == WAIT_OBJECT_0 + 1) return Wait::Ready;
  if (woke == WAIT_TIMEOUT) return Wait::TimedOut;
  return Wait::Interrupted;
}

// ---- console input: key events ----

void WindowsConsole::take_console_events() {
  DWORD waiting = 0;
  while (GetNumberOfConsoleInputEvents(in_handle_, &waiting) && waiting > 0) {
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in_handle_, records, std::min<DWORD>(waiting, 64), &got) || got == 0)
      break;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        for (const int code : console_key_codes(records[i].Event.KeyEvent)) keys_.push_back(code);
      }
      if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT && screen_) resized_ = true;
    }
  }
  if (resized_ && !console_pending_signal()) flush();
  if (interactive_) take_terminal_keys();
}

// Ctrl-L redraws; F1 opens the help panel, and the next key closes it; keys
// typed while the console is too small to show the screen are dropped.
void WindowsConsole::take_terminal_keys() {
  while (!keys_.empty()) {
    if (too_small_) {
      keys_.clear();
      return;
    }
    const bool whole = !second_code();
    const int key = keys_.front() & ~SECOND_CODE;
    const bool two_codes = whole && key == 0 && keys_.size() > 1 && (keys_[1] & SECOND_CODE);
    if (help_open_) {
      keys_.pop_front();
      if (two_codes) keys_.pop_front();
      help_open_ = false;
      flush();
    } else if (two_codes && (keys_[1] & ~SECOND_CODE) == SCAN_F1) {
      keys_.pop_front();
      keys_.pop_front();
      help_open_ = help_ && (!help_->text.empty() || !help_->keys.empty());
      flush();
    } else if (whole && key == CTRL_L) {
      keys_.pop_front();
      renderer_->invalidate();
      flush();
    } else {
      return;
    }
  }
}

// ---- stream input: bytes ----

bool WindowsConsole::take_stream_bytes() {
  if (ended_) return false;
  EnterCriticalSection(&reader_->lock);
  const bool got = !reader_->bytes.empty();
  if (got) {
    if (in_pos_ == in_.size()) {
      in_.clear();
      in_pos_ = 0;
    }
    in_ += reader_->bytes;
    reader_->bytes.clear();
  }
  if (reader_->ended && !got) ended_ = true;
  if (!reader_->ended) ResetEvent(reader_->ready);
  LeaveCriticalSection(&reader_->lock);
  return got;
}

// On a pipe or a file the rest of a key's sequence is there already or not
// at all, as on Linux.
bool WindowsConsole::byte_follows() { return unread() || (take_stream_bytes() && unread()); }

int WindowsConsole::next_byte() {
  for (;;) {
    if (unread()) return static_cast<unsigned char>(in_[in_pos_++]);
    if (take_stream_bytes()) continue;
    if (ended_) return -1;
    if (wait_input(-1) == Wait::Interrupted && console_pending_signal()) return -1;
  }
}

void WindowsConsole::decode_byte(int byte) {
  const bool may_continue = byte == ESC || (decoder_.in_sequence() && !decoder_.completes(byte));
  const bool more = may_continue && byte_follows();
  decoder_.feed(byte, more);
  if (decoder_.in_sequence() && !more) decoder_.finish();
}

// ---- keys ----

int WindowsConsole::getch() {
  if (console_in_) {
    set_line_mode(false);
    for (;;) {
      take_console_events();
      if (!keys_.empty()) break;
      if (wait_input(-1) == Wait::Interrupted && console_pending_signal()) return -1;
    }
    if (!second_code()) status_over_ = false;
    return take_key();
  }
  while (!decoder_.has_key()) {
    const int byte = next_byte();
    if (byte < 0) {
      if (!decoder_.in_sequence()) return -1;
      decoder_.finish();
      break;
    }
    decode_byte(byte);
  }
  return decoder_.take_key();
}

bool WindowsConsole::kbhit() {
  if (console_in_) {
    set_line_mode(false);
    take_console_events();
    return !keys_.empty();
  }
  if (key_waiting()) return true;
  take_stream_bytes();
  return key_waiting();
}

bool WindowsConsole::input_ended() {
  if (console_in_) return false;
  if (key_waiting() || answer_pos_ < answer_.size()) return false;
  take_stream_bytes();
  return ended_ && !key_waiting();
}

bool WindowsConsole::wait_key_until_ms(int64_t deadline_ms, Waiting waiting) {
  for (;;) {
    if (kbhit()) return true;
    const int64_t left = deadline_ms - now_milliseconds();
    if (left <= 0) return false;
    if (!console_in_ && ended_) {
      // Nothing more can come: only the time passes.
      const Wait wait = wait_input(left, waiting);
      if (wait == Wait::Interrupted && console_pending_signal()) return false;
      continue;
    }
    if (wait_input(left, waiting) == Wait::Interrupted && console_pending_signal()) return false;
  }
}

// ---- lines ----

// Reads one answer with the program's own editor, echoed into the model at
// the DOS cursor, as on a Linux terminal.
bool WindowsConsole::edit_line() {
  set_line_mode(false);
  take_console_events();
  if (second_code()) keys_.pop_front();
  const int start_row = model_.cursor_row();
  const int start_column = model_.cursor_column();
  const size_t room = static_cast<size_t>((DOS_ROWS - start_row) * DOS_COLUMNS - start_column - 1);
  const size_t field =
      std::min(room, field_ ? field_ : static_cast<size_t>(DOS_COLUMNS - 1 - start_column));
  field_ = 0;
  std::vector<std::string>& history = history_[field];
  LineEditor editor(std::max<size_t>(field, 1), &history);
  const Cell look = model_.pen();
  size_t shown = 0;
  auto place = [&](size_t at) {
    const size_t cell = static_cast<size_t>(start_column) + at;
    model_.move_cursor(start_row + static_cast<int>(cell / DOS_COLUMNS),
                       static_cast<int>(cell % DOS_COLUMNS));
  };
  editing_ = true;
  for (;;) {
    flush();
    int key = getch();
    if (key < 0) break;
    bool extended = false;
    if (key == 0 && second_code()) {
      key = take_key();
      extended = true;
    }
    const LineEditor::Outcome outcome = editor.key(key, extended);
    if (outcome == LineEditor::Outcome::ended) break;
    std::string text = editor.text();
    if (text.size() < shown) text.append(shown - text.size(), ' ');
    model_.put_at(start_row, start_column, text, look);
    shown = editor.text().size();
    place(editor.cursor());
    if (outcome == LineEditor::Outcome::done) {
      editing_ = false;
      place(editor.text().size());
      model_.feed("\n");
      if (!editor.text().empty() && (history.empty() || history.back() != editor.text())) {
        history.push_back(editor.text());
      }
      answer_ = editor.text() + "\n";
      answer_pos_ = 0;
      return true;
    }
  }
  editing_ = false;
  return false;
}

// A line in the console's own line mode, where the screen is not drawn
// here. Keys typed before it began are its first characters.
int WindowsConsole::console_line_getc() {
  if (line_pos_ >= line_.size()) {
    line_.clear();
    line_pos_ = 0;
    take_console_events();
    std::string typed;
    while (!keys_.empty()) {
      const int key = take_key();
      if (key == 0x00) {
        if (!keys_.empty()) keys_.pop_front();
      } else if (key == 0x08) {
        if (!typed.empty()) typed.pop_back();
      } else if (key == '\r' || key == '\n') {
        typed.push_back('\n');
        break;  // a whole line typed ahead; what follows it waits for the next
      } else if (key >= 0x20 && key < 0x7F) {
        typed.push_back(static_cast<char>(key));
      }
    }
    if (!typed.empty() && typed.back() == '\n') {
      write(typed);
      if (screen_) echoed_ = typed.size();
      line_ = typed;
      return static_cast<unsigned char>(line_[line_pos_++]);
    }
    if (!typed.empty()) {
      write(typed);
      if (screen_) echoed_ = typed.size();
      flush();
    }
    set_line_mode(true);
    for (;;) {
      if (wait_input(-1) == Wait::Interrupted && console_pending_signal()) return -1;
      wchar_t buffer[512];
      DWORD n = 0;
      if (!ReadConsoleW(in_handle_, buffer, 512, &n, nullptr)) return -1;
      if (console_pending_signal()) return -1;
      for (DWORD i = 0; i < n; ++i) {
        if (buffer[i] == L'\r') continue;
        if (buffer[i] < 0x80) line_.push_back(static_cast<char>(buffer[i]));
      }
      if (!line_.empty() && line_.back() == '\n') break;
    }
    line_ = typed + line_;
    set_line_mode(false);
  }
  return static_cast<unsigned char>(line_[line_pos_++]);
}

int WindowsConsole::line_getc() {
  if (interactive_) {
    if (answer_pos_ >= answer_.size() && !edit_line()) return -1;
    const int c = static_cast<unsigned char>(answer_[answer_pos_++]);
    line_begun_ = c != '\n';
    return c;
  }
  int c;
  if (console_in_) {
    c = console_line_getc();
  } else {
    c = decoder_.has_key() ? decoder_.take_key() : next_byte();
  }
  if (c < 0) return -1;
  if (screen_) echo(c);
  line_begun_ = c != '\n';
  return c;
}

// The model takes a typed line whole at its end, so the next screen holds
// the answer and its line end.
void WindowsConsole::echo(int c) {
  if (echoed_ > 0) {
    --echoed_;
    return;
  }
  if (c == '\n' || (c >= 0x20 && c < 0x7F)) echo_.push_back(static_cast<char>(c));
  if (c != '\n') return;
  model_.feed(echo_);
  echo_.clear();
}

void WindowsConsole::discard_begun_line() {
  if (!line_begun_) return;
  if (interactive_) {
    answer_pos_ = answer_.size();
    line_begun_ = false;
    return;
  }
  int c;
  do {
    c = line_getc();
  } while (c >= 0 && c != '\n');
  line_begun_ = false;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

std::unique_ptr<StandardConsole> terminal_console_create(int in_fd, int out_fd) {
  return std::make_unique<WindowsConsole>(handle_of(in_fd), handle_of(out_fd));
}
