// SPDX-License-Identifier: GPL-2.0-or-later
// Keys and typed lines from the terminal, and the waits and timing between them.
#include "terminal/terminal_console_impl.h"

namespace terminal_console_impl {

int esc_wait_ms(const char* escdelay) {
  if (!escdelay || *escdelay == '\0') return ESC_WAIT_MS;
  long value = 0;
  for (const char* p = escdelay; *p; ++p) {
    if (*p < '0' || *p > '9') return ESC_WAIT_MS;
    value = std::min<long>(value * 10 + (*p - '0'), ESC_WAIT_MS_MAX);
  }
  return static_cast<int>(value);
}

int64_t now_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Sleeps until input is readable, the timeout passes (-1: none) or a signal
// comes. The waking signals are blocked until ppoll unblocks them atomically,
// so one that arrives just before the wait still ends it. Once input has
// ended there is nothing to watch and this only sleeps. A resize or a
// continue wakes it too, and the screen is drawn again.
TerminalConsole::Wait TerminalConsole::wait_input(int64_t timeout_ms, Waiting waiting) {
  sigset_t waking = unwound_signals(), previous;
  sigaddset(&waking, SIGWINCH);
  sigaddset(&waking, SIGCONT);
  pthread_sigmask(SIG_BLOCK, &waking, &previous);
  Wait result = Wait::Interrupted;
  if (screen_ && timeout_ms != 0 && waiting == Waiting::for_input) {
    // About to wait: a cursor held back while drawing shows again.
    const bool held_back = draws_since_wait_ > 1;
    draws_since_wait_ = 0;
    if (held_back && !console_pending_signal()) flush();
    draws_since_wait_ = 0;
  }
  const bool event = screen_ && (resized || continued);
  if (!console_pending_signal() && !event) {
    pollfd input{in_fd_, POLLIN, 0};
    timespec timeout{};
    if (timeout_ms >= 0) {
      timeout.tv_sec = static_cast<time_t>(timeout_ms / 1000);
      timeout.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000;
    }
    const int n = ppoll(ended_ ? nullptr : &input, ended_ ? 0 : 1,
                        timeout_ms >= 0 ? &timeout : nullptr, &previous);
    result = n > 0 ? Wait::Ready : n == 0 ? Wait::TimedOut : Wait::Interrupted;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (screen_ && (resized || continued) && !console_pending_signal()) flush();
  return result;
}

// One read of what is there; false when nothing came. End of input (or a
// terminal that hung up) is remembered for good.
bool TerminalConsole::read_chunk() {
  if (in_pos_ == in_.size()) {
    in_.clear();
    in_pos_ = 0;
  }
  char buffer[READ_CHUNK];
  ssize_t n;
  do {
    n = ::read(in_fd_, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR && !console_pending_signal());
  if (n > 0) {
    in_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    ended_ = true;
    // A terminal that hung up (its window closed) may be seen here before
    // its SIGHUP comes, or without one: where the program meets SIGHUP with
    // its handler, it ends as the signal would (the state saved), never as
    // a technician's end of input. Ignored, SIGHUP stays ignored. Ctrl-D on
    // a line leaves no hangup behind and stays an end of input.
    if (terminal_ && hung_up(n < 0 ? errno : 0)) {
      struct sigaction hangup {};
      if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_DFL &&
          hangup.sa_handler != SIG_IGN) {
        raise(SIGHUP);
      }
    }
  }
  return false;
}

bool TerminalConsole::hung_up(int read_error) const {
  if (read_error == EIO) return true;
  pollfd input{in_fd_, POLLIN, 0};
  return poll(&input, 1, 0) > 0 && (input.revents & POLLHUP) != 0;
}

bool TerminalConsole::read_if_ready() {
  if (ended_) return false;
  return wait_input(0) == Wait::Ready && read_chunk();
}

// Whether another byte of the same key follows. On a terminal the rest of a
// sequence may take a moment; a pipe or file has it already or not at all.
bool TerminalConsole::byte_follows(int wait_ms) {
  if (unread()) return true;
  if (ended_) return false;
  const int64_t deadline = now_milliseconds() + (terminal_ ? wait_ms : 0);
  for (;;) {
    const int64_t left = std::max<int64_t>(0, deadline - now_milliseconds());
    const Wait wait = wait_input(left);
    if (wait == Wait::Ready) return read_chunk();
    if (wait == Wait::TimedOut || console_pending_signal() || left == 0) return false;
  }
}

// The next byte, waiting for it; -1 at end of input or when a signal came.
int TerminalConsole::next_byte() {
  for (;;) {
    if (unread()) return static_cast<unsigned char>(in_[in_pos_++]);
    if (ended_) return -1;
    const Wait wait = wait_input(-1);
    if (wait == Wait::Interrupted && console_pending_signal()) return -1;
    if (wait == Wait::Ready) read_chunk();
  }
}

// Feeds one byte to the decoder; only the rest of a begun key is waited for,
// never what follows a whole one.
void TerminalConsole::decode_byte(int byte) {
  const bool may_continue = byte == ESC || (decoder_.in_sequence() && !decoder_.completes(byte));
  const bool more = may_continue && byte_follows(esc_wait_ms_);
  decoder_.feed(byte, more);
  if (decoder_.in_sequence() && !more) decoder_.finish();
}

// Decodes every byte read so far into keys (waiting the short while for the
// rest of a sequence), then takes out the keys that are the terminal's own.
void TerminalConsole::decode_read() {
  while (unread()) {
    decode_byte(static_cast<unsigned char>(in_[in_pos_++]));
  }
  take_terminal_keys();
}

// Ctrl-L redraws; F1 opens the help panel, and the next key closes it; keys
// typed while the terminal is too small to show the screen are dropped, so
// that none acts unseen.
void TerminalConsole::take_terminal_keys() {
  while (decoder_.has_key()) {
    if (too_small_) {
      decoder_.clear();
      return;
    }
    const bool whole = !decoder_.second_code();
    const int key = decoder_.peek_key();
    const bool two_codes = whole && key == 0 && decoder_.second_code(1);
    if (help_open_) {
      decoder_.take_key();
      if (two_codes) decoder_.take_key();
      help_open_ = false;
      flush();
    } else if (two_codes && decoder_.peek_key(1) == SCAN_F1) {
      decoder_.take_key();
      decoder_.take_key();
      help_open_ = help_ && (!help_->text.empty() || !help_->keys.empty());
      flush();
    } else if (whole && key == CTRL_L) {
      decoder_.take_key();
      renderer_->invalidate();
      flush();
    } else {
      return;
    }
  }
}

int TerminalConsole::getch() {
  set_mode(Mode::Keys);
  if (interactive_) {
    for (;;) {
      decode_read();
      if (decoder_.has_key()) break;
      if (ended_) return -1;
      const Wait wait = wait_input(-1);
      if (wait == Wait::Interrupted && console_pending_signal()) return -1;
      if (wait == Wait::Ready) read_chunk();
    }
    // A status shown over the last row lasts until the next key.
    if (!decoder_.second_code()) status_over_ = false;
    return decoder_.take_key();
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

bool TerminalConsole::kbhit() {
  set_mode(Mode::Keys);
  if (interactive_) {
    decode_read();
    if (decoder_.has_key()) return true;
    read_if_ready();
    decode_read();
    return decoder_.has_key();
  }
  if (key_waiting()) return true;
  read_if_ready();
  return key_waiting();
}

bool TerminalConsole::input_ended() {
  if (key_waiting() || answer_pos_ < answer_.size()) return false;
  read_if_ready();
  if (interactive_) decode_read();
  return ended_ && !key_waiting();
}

bool TerminalConsole::wait_key_until(int64_t deadline_seconds) {
  return wait_key_until_ms(deadline_seconds * 1000, Waiting::for_input);
}

bool TerminalConsole::wait_key_for_ms(uint32_t ms) {
  return wait_key_until_ms(now_milliseconds() + ms, Waiting::pause);
}

bool TerminalConsole::wait_key_until_ms(int64_t deadline_ms, Waiting waiting) {
  set_mode(Mode::Keys);
  for (;;) {
    if (interactive_) decode_read();
    if (interactive_ ? decoder_.has_key() : key_waiting()) return true;
    const int64_t left = deadline_ms - now_milliseconds();
    if (left <= 0) return false;
    const Wait wait = wait_input(std::min<int64_t>(left, INT_MAX), waiting);
    if (wait == Wait::Interrupted && console_pending_signal()) return false;
    if (wait == Wait::Ready) read_chunk();
  }
}

// Switches a terminal to line mode for a new line. Keys typed before the line
// began (the key that stopped a countdown, say) are its first characters:
// they go back into the terminal's input as if typed now, so they are echoed
// and can be erased; where the terminal refuses that, they are kept here and
// echoed. A key half taken (the scan code after a 0x00), cursor and function
// keys and control codes mean nothing in a line and are dropped.
void TerminalConsole::begin_line() {
  while (read_if_ready()) {
  }
  KeyDecoder typed_keys;
  while (unread()) {
    const int byte = static_cast<unsigned char>(in_[in_pos_++]);
    typed_keys.feed(byte, unread());
  }
  typed_keys.finish();
  std::string typed;
  while (typed_keys.has_key()) {
    const int key = typed_keys.take_key();
    if (key == 0x00) {
      if (typed_keys.has_key()) typed_keys.take_key();
    } else if (key == 0x08) {
      if (!typed.empty() && typed.back() != '\n') typed.pop_back();
    } else if (key == '\r' || key == '\n') {
      typed.push_back('\n');
    } else if ((key >= 0x20 && key < 0x7F) || key == '\t') {
      typed.push_back(static_cast<char>(key));
    }
  }
  decoder_.clear();
  in_.clear();
  in_pos_ = 0;

  set_mode(Mode::Line);
  size_t pushed = 0;
#ifdef TIOCSTI
  while (pushed < typed.size() && ioctl(in_fd_, TIOCSTI, &typed[pushed]) == 0) ++pushed;
#endif
  if (pushed < typed.size()) {
    in_ = typed.substr(pushed);
    if (screen_) {
      model_.feed(in_);
      echoed_ = in_.size();
    } else {
      out_.append(in_);
    }
    flush();
  }
}

// Reads one answer with the program's own editor, in key mode, echoed into
// the model at the DOS cursor as the DOS console echoes a typed line. Keys
// typed before it began are its first keys; the scan code of a key half
// taken means nothing in it. False at end of input or when a signal came.
bool TerminalConsole::edit_line() {
  set_mode(Mode::Keys);
  decode_read();
  if (decoder_.second_code()) decoder_.take_key();
  const size_t field = answer_room(model_, field_);
  field_ = 0;
  const AnswerKeys keys{[this] { flush(); }, [this] { return getch(); },
                        [this] { return decoder_.second_code(); },
                        [this] { return decoder_.take_key(); },
                        [](int key) {
                          // As in the terminal's own line editing: the shell takes the job
                          // over, and fg brings the screen back.
                          if (key != CTRL_Z) return false;
                          raise(SIGTSTP);
                          return true;
                        }};
  const AnswerEnd end = edit_answer(model_, field, history_[field], editing_, keys, answer_);
  if (end == AnswerEnd::ended) ended_ = true;
  if (end != AnswerEnd::answered) return false;
  answer_pos_ = 0;
  return true;
}

int TerminalConsole::line_getc() {
  if (interactive_) {
    if (answer_pos_ >= answer_.size() && !edit_line()) return -1;
    const int c = static_cast<unsigned char>(answer_[answer_pos_++]);
    line_begun_ = c != '\n';
    return c;
  }
  if (terminal_ && mode_ != Mode::Line) begin_line();
  field_ = 0;  // the terminal's own line editing knows no field
  // From a pipe, keys decoded ahead belong to the same stream.
  const int c = decoder_.has_key() ? decoder_.take_key() : next_byte();
  if (c < 0) return -1;
  if (screen_) echo_typed(model_, echo_, echoed_, c);
  line_begun_ = c != '\n';
  // The line is complete; unless typed-ahead text is still held, the terminal
  // goes back to resting in key mode.
  if (c == '\n' && !unread()) set_mode(Mode::Keys);
  return c;
}

void TerminalConsole::discard_begun_line() {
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

}  // namespace terminal_console_impl
