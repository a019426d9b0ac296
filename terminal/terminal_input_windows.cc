// SPDX-License-Identifier: GPL-2.0-or-later
// Keys and typed lines on Windows: the console's key events, or a pipe's bytes
// read by a thread of their own, and the waits and timing between them.
#include "terminal/terminal_console_impl_windows.h"

namespace terminal_console_impl {

// Runs on a thread of its own because ReadFile on a pipe blocks until something comes, while the
// console must also wake for signals and timeouts. Bytes and the end flag pass to the console only
// under the lock. A failed read or one of zero bytes counts as the end and finishes the thread.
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
    // Set while the lock is still held, to pair with the ResetEvent in take_stream_bytes():
    // otherwise a reset could wipe out the news of bytes just appended.
    SetEvent(reader.ready);
    LeaveCriticalSection(&reader.lock);
    if (!got) return 0;
  }
}

// Wall-clock time, on the same 1970 scale as the deadlines it is compared with: 116444736000000000
// ticks / 10000 is 11644473600000, which gives 0.
int64_t now_milliseconds() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // 100 ns ticks since 1601, to milliseconds since 1970.
  return static_cast<int64_t>(ticks / 10000) - 11644473600000LL;
}

// Ready only says that something may be there: a console event need not be a key, so callers take
// what came and look again. A negative timeout waits without end.
WindowsConsole::Wait WindowsConsole::wait_input(int64_t timeout_ms, Waiting waiting) {
  if (screen_ && timeout_ms != 0 && waiting == Waiting::for_input) {
    const bool held_back = draws_since_wait_ > 1;
    draws_since_wait_ = 0;
    if (held_back && !console_pending_signal()) flush();
    // The flush above may have counted a draw of its own; compose() takes a count of zero as being
    // at a wait, so it is zeroed again.
    draws_since_wait_ = 0;
  }
  if (console_pending_signal()) return Wait::Interrupted;
  // The signal event stands first because the lowest signalled index is the one reported, so a
  // signal wins over input that arrives together with it.
  HANDLE watched[2] = {console_signal_event(), console_in_ ? in_handle_ : reader_->ready};
  // After the end of the stream its event stays set and would end every wait at once; with only
  // the signal watched, the wait really sleeps.
  const DWORD count = console_in_ || !ended_ ? 2 : 1;
  // INT_MAX stays below INFINITE, so a very long finite timeout cannot turn into an endless one.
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
  // ReadConsoleInputW blocks on an empty queue, hence the count first. Records of other kinds are
  // taken out too, since the input handle stays signalled while any remain.
  while (GetNumberOfConsoleInputEvents(in_handle_, &waiting) && waiting > 0) {
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (!ReadConsoleInputW(in_handle_, records, std::min<DWORD>(waiting, 64), &got) || got == 0)
      break;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType == KEY_EVENT) {
        for (const int code : console_key_codes(records[i].Event.KeyEvent)) keys_.push_back(code);
      }
      // Only noted here, so several resizes in one batch cost a single redraw after the loop.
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
    // When the front is the scan code of a key whose 0x00 was already handed out, it belongs to
    // the program's next read and must not be taken for a key such as Ctrl-L.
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
    // The old text is dropped only once all of it is read; otherwise in_pos_ still points into it
    // and new bytes go behind.
    if (in_pos_ == in_.size()) {
      in_.clear();
      in_pos_ = 0;
    }
    in_ += reader_->bytes;
    reader_->bytes.clear();
  }
  // The end counts only when no bytes came with it, so the last ones are delivered first. The
  // event is then left set, and the next wait returns at once to find the end.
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
  // Looks for a further byte only after ESC or inside an unfinished sequence. An ESC with nothing
  // behind it is fed with more false, and finish() closes any sequence still open.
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
    // The scan code of a key already begun is no new key, so it leaves the status alone.
    if (!second_code()) status_over_ = false;
    return take_key();
  }
  while (!decoder_.has_key()) {
    const int byte = next_byte();
    // End of input or a signal in mid-sequence: what was begun is closed and handed out before any
    // -1.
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
    // Checked before the clock, so a key already there counts even when the deadline has passed.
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
  const size_t field = answer_room(model_, field_);
  field_ = 0;
  // The last hook, which handles Ctrl-Z on Linux, is left empty here.
  const AnswerKeys keys{[this] { flush(); },
                        [this] { return getch(); },
                        [this] { return second_code(); },
                        [this] { return take_key(); },
                        {}};
  if (edit_answer(model_, field, history_[field], editing_, keys, answer_) != AnswerEnd::answered) {
    return false;
  }
  answer_pos_ = 0;
  return true;
}

// A line in the console's own line mode, where the screen is not drawn
// here. Keys typed before it began are its first characters.
int WindowsConsole::console_line_getc() {
  // Refills only when the last line is used up. Typed-ahead a, b, Backspace, c, Enter becomes
  // "ac\n" and is returned without entering line mode.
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
      // write() has already shown this text; the count lets echo_typed() in line_getc() know how
      // much is echoed.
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
      // ReadConsoleW does not watch the signal event, so a signal that came during the read is
      // looked for here.
      if (console_pending_signal()) return -1;
      for (DWORD i = 0; i < n; ++i) {
        if (buffer[i] == L'\r') continue;
        if (buffer[i] < 0x80) line_.push_back(static_cast<char>(buffer[i]));
      }
      // A line longer than the buffer comes in pieces, so reading goes on until the newline.
      if (!line_.empty() && line_.back() == '\n') break;
    }
    // The console's own line holds only what was typed after the switch, so the earlier keys are
    // put in front.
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
    // Keys decoded ahead by getch() or kbhit() come earlier in the same stream and must go first.
    c = decoder_.has_key() ? decoder_.take_key() : next_byte();
  }
  if (c < 0) return -1;
  if (screen_) echo_typed(model_, echo_, echoed_, c);
  line_begun_ = c != '\n';
  return c;
}

void WindowsConsole::discard_begun_line() {
  if (!line_begun_) return;
  // The whole answer is already in answer_, so skipping to its end is enough; the other sources
  // are read on to the newline, which may wait for it.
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

}  // namespace terminal_console_impl
