// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_console.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_screen.h"
#include "platform/key_decoder.h"
#include "platform/line_editor.h"
#include "platform/terminal_renderer.h"

namespace {

// How long the rest of a key's sequence may take to follow its ESC. Terminals
// send a sequence in one burst, over a network too; nobody presses a second
// key within this time after ESC.
constexpr int ESC_WAIT_MS = 50;
constexpr int ESC = 0x1B;
constexpr size_t READ_CHUNK = 4096;
constexpr size_t OUTPUT_LIMIT = 65536;

constexpr int CTRL_L = 0x0C;
constexpr int CTRL_Z = 0x1A;
// The rows a terminal may have beside the DOS screen: the status row and the key line.
constexpr int STATUS_ROW = DOS_ROWS;
constexpr int KEY_LINE_ROW = DOS_ROWS + 1;

// What the hooks below need to put the terminal back (or to set it again after
// a stop). They only call tcsetattr and write, which are safe in a signal handler.
struct TerminalHooks {
  int fd = -1;
  termios found{};
  termios current{};
  volatile sig_atomic_t modified = 0;
  // The screen taken over (the alternate screen entered), and the bytes
  // that give it back.
  int out_fd = -1;
  volatile sig_atomic_t entered = 0;
  char leave[256] = {};
  size_t leave_size = 0;
};
TerminalHooks hooks;
std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_fatal[NSIG];  // by signal number
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;

void hooks_leave_screen() {
  if (!hooks.entered) return;
  size_t done = 0;
  while (done < hooks.leave_size) {
    const ssize_t n = ::write(hooks.out_fd, hooks.leave + done, hooks.leave_size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      break;
    }
  }
  hooks.entered = 0;
}

void hooks_restore() {
  hooks_leave_screen();
  if (!hooks.modified) return;
  tcsetattr(hooks.fd, TCSANOW, &hooks.found);
  hooks.modified = 0;
}

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  hooks_restore();
  sigaction(signal_number, &previous_fatal[signal_number], nullptr);
  // A fault comes back by itself when the instruction runs again; anything
  // sent (abort, kill, the quit key) is raised anew.
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  if (!fault || !info || info->si_code <= 0) raise(signal_number);
  errno = saved_errno;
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
  hooks_restore();
  if (previous_terminate) previous_terminate();
  std::abort();
}

void install_hooks_once() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(hooks_restore);
  previous_terminate = std::set_terminate(on_terminate);
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  for (const EndingSignal& row : ending_signals()) {
    if (row.end == SignalEnd::at_once) sigaction(row.number, &action, &previous_fatal[row.number]);
  }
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
  install_stop_handler();
}

int64_t now_milliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Writes all of bytes, across partial writes and interruptions. Errors drop
// the rest: there is nobody left to show it to.
void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) {
      if (console_pending_signal()) return;  // the program is ending
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno == EINTR && console_pending_signal()) return;
      continue;
    }
    return;
  }
}

// Appends text (UTF-8) to a row of cells from column on, as far as it goes.
void put_text(DosRow& row, int column, std::string_view text, const Cell& look) {
  for (size_t i = 0; i < text.size() && column < DOS_COLUMNS;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    size_t length = 1;
    if (lead >= 0xF0) {
      c = lead & 0x07, length = 4;
    } else if (lead >= 0xE0) {
      c = lead & 0x0F, length = 3;
    } else if (lead >= 0xC0) {
      c = lead & 0x1F, length = 2;
    }
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    if (c < 0x20) c = U' ';
    row[column++] = Cell{c, look.attr, look.fg, look.bg};
  }
}

class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole(int in_fd, int out_fd);
  ~TerminalConsole() override;

  void write(std::string_view bytes) override {
    if (screen_) {
      model_.feed(bytes);
      given_back_ = false;
      return;
    }
    out_.append(bytes);
    // Keys scripted far ahead never block, so nothing would flush for a long
    // time: hand big output over as it grows.
    if (out_.size() >= OUTPUT_LIMIT) flush();
  }
  void flush() override;
  int getch() override;
  bool kbhit() override;
  bool input_ended() override;
  bool wait_key_until(int64_t deadline_seconds) override;
  bool wait_key_for_ms(uint32_t ms) override;
  int line_getc() override;
  void discard_begun_line() override;
  int64_t now_seconds() override { return now_milliseconds() / 1000; }
  void restore() override;
  void line_field(size_t characters) override { field_ = characters; }
  void drop_rest_of_key() override {
    if (terminal_ && decoder_.second_code()) decoder_.take_key();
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
  // Found: as the terminal was; Keys: raw, no echo; Line: canonical, echoed.
  enum class Mode { Found, Keys, Line };
  enum class Wait { Ready, TimedOut, Interrupted };

  // A pause (a paced reading's sleep) is no wait for the technician: the
  // cursor held back while drawing stays hidden through it.
  enum class Waiting : uint8_t { for_input, pause };
  Wait wait_input(int64_t timeout_ms, Waiting waiting = Waiting::for_input);
  // A key waits by deadline_ms (on the millisecond clock): true, or false at
  // the deadline or when a signal came.
  bool wait_key_until_ms(int64_t deadline_ms, Waiting waiting);
  bool read_chunk();
  bool read_if_ready();
  bool byte_follows(int wait_ms);
  int next_byte();
  bool unread() const { return in_pos_ < in_.size(); }
  bool key_waiting() const { return decoder_.has_key() || unread(); }
  void set_mode(Mode mode);
  void begin_line();
  void echo(int c);

  // The screen drawn from the model (standard output a terminal).
  void take_events();
  void measure();
  Frame compose();
  void draw_help(Frame& frame);
  void decode_byte(int byte);
  void decode_read();
  void take_terminal_keys();
  bool edit_line();

  int in_fd_;
  int out_fd_;
  bool terminal_ = false;
  bool hooked_ = false;
  termios found_{};
  termios keys_{};
  termios line_{};
  Mode mode_ = Mode::Found;
  std::string out_;
  std::string in_;  // bytes read from the input and not yet taken
  size_t in_pos_ = 0;
  bool ended_ = false;
  bool line_begun_ = false;
  KeyDecoder decoder_;

  // Drawn: output goes into the model; interactive: keys from the terminal
  // too, so the program edits lines and the terminal's own keys are taken here.
  bool screen_ = false;
  bool interactive_ = false;
  bool given_back_ = false;  // restored, and nothing written since: nothing to draw
  DosScreen model_;
  std::unique_ptr<TerminalRenderer> renderer_;
  int rows_ = DOS_ROWS;
  int columns_ = DOS_COLUMNS;
  bool too_small_ = false;
  bool notice_shown_ = false;
  std::string status_;
  bool status_over_ = false;  // over row 25 until the next key
  const ScreenHelp* help_ = nullptr;
  bool help_open_ = false;
  size_t field_ = 0;  // the next answer's length; 0: to the end of the row
  bool editing_ = false;
  // Frames drawn since the program last waited for input. From the second
  // on it is drawing without waiting (the fH/fV watch, progress), and a
  // cursor shown would race from one change to the next: it stays hidden
  // until the program waits again.
  int draws_since_wait_ = 0;
  // A typed line not edited here: what of it the model is yet to show, and
  // how many of its first characters it shows already.
  std::string echo_;
  size_t echoed_ = 0;
  std::string answer_;  // the answer edited, and how much of it is taken
  size_t answer_pos_ = 0;
  std::map<size_t, std::vector<std::string>> history_;  // by field length
};

TerminalConsole::TerminalConsole(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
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

void TerminalConsole::restore() {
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
      char text[120];
      std::snprintf(text, sizeof text,
                    "fq36adj needs a terminal of 80x25 or more (this one is %dx%d): enlarge it",
                    columns_, rows_);
      out += renderer_->notice(text);
      notice_shown_ = true;
    }
  } else {
    out += renderer_->draw(compose());
  }
  if (out.empty()) return;
  ++draws_since_wait_;
  write_all(out_fd_, out);
}

Frame TerminalConsole::compose() {
  Frame frame;
  const int rows = interactive_ ? std::min(rows_, DOS_ROWS + 2) : DOS_ROWS;
  frame.rows.assign(static_cast<size_t>(std::max(rows, DOS_ROWS)), DosRow{});
  for (int r = 0; r < DOS_ROWS; ++r) frame.rows[r] = model_.row(r);
  frame.cursor_row = model_.cursor_row();
  frame.cursor_column = model_.cursor_column();
  // A typed answer always shows where it is typed.
  frame.cursor_visible = (model_.cursor_visible() && draws_since_wait_ == 0) || editing_;
  frame.bells = model_.take_bells();
  if (!interactive_) return frame;
  Cell bar{};
  bar.attr = ATTR_REVERSE;
  if (!status_.empty() && rows_ > STATUS_ROW) {
    put_text(frame.rows[STATUS_ROW], 0, status_, bar);
  } else if (status_over_) {
    frame.rows[DOS_ROWS - 1].fill(bar);
    put_text(frame.rows[DOS_ROWS - 1], 0, status_, bar);
  }
  if (help_ && !help_->keys.empty() && rows_ > KEY_LINE_ROW) {
    put_text(frame.rows[KEY_LINE_ROW], 0, help_->keys, Cell{});
  }
  if (help_open_) draw_help(frame);
  return frame;
}

// The F1 panel: the screen's help text in a box in the middle of the DOS
// screen, the key line at its foot.
void TerminalConsole::draw_help(Frame& frame) {
  std::vector<std::string_view> lines;
  std::string_view text = help_->text;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (!help_->keys.empty()) {
    if (!lines.empty()) lines.push_back({});
    lines.push_back(help_->keys);
  }
  lines.push_back({});
  lines.push_back("(any key: back to the screen)");
  const int inner = DOS_COLUMNS - 6;
  const int height = std::min<int>(static_cast<int>(lines.size()), DOS_ROWS - 2);
  const int top = (DOS_ROWS - height - 2) / 2;
  const int left = 2;
  const Cell plain{};
  auto border = [&](int row, const char* corner_left, const char* corner_right) {
    std::string line = corner_left;
    for (int i = 0; i < inner + 2; ++i) line += "\u2500";
    put_text(frame.rows[row], left, line + corner_right, plain);
  };
  border(top, "\u250C", "\u2510");
  for (int i = 0; i < height; ++i) {
    DosRow& row = frame.rows[top + 1 + i];
    for (int c = left; c < left + inner + 4; ++c) row[c] = plain;
    put_text(row, left, "\u2502", plain);
    put_text(row, left + 2, lines[i].substr(0, inner), plain);
    put_text(row, left + inner + 3, "\u2502", plain);
  }
  border(top + height + 1, "\u2514", "\u2518");
  frame.cursor_visible = false;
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
  if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) ended_ = true;
  return false;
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
  const bool more = may_continue && byte_follows(ESC_WAIT_MS);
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
  const int start_row = model_.cursor_row();
  const int start_column = model_.cursor_column();
  // Never past the screen's last cell; by default to the end of the row.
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
  auto show = [&] {
    std::string text = editor.text();
    if (text.size() < shown) text.append(shown - text.size(), ' ');
    model_.put_at(start_row, start_column, text, look);
    shown = editor.text().size();
    place(editor.cursor());
  };
  editing_ = true;
  for (;;) {
    flush();
    int key = getch();
    if (key < 0) break;
    bool extended = false;
    if (key == 0 && decoder_.second_code()) {
      key = decoder_.take_key();
      extended = true;
    }
    if (!extended && key == CTRL_Z) {
      // As in the terminal's own line editing: the shell takes the job over,
      // and fg brings the screen back.
      raise(SIGTSTP);
      continue;
    }
    const LineEditor::Outcome outcome = editor.key(key, extended);
    if (outcome == LineEditor::Outcome::ended) {
      ended_ = true;
      break;
    }
    show();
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

int TerminalConsole::line_getc() {
  if (interactive_) {
    if (answer_pos_ >= answer_.size() && !edit_line()) return -1;
    const int c = static_cast<unsigned char>(answer_[answer_pos_++]);
    line_begun_ = c != '\n';
    return c;
  }
  if (terminal_ && mode_ != Mode::Line) begin_line();
  // From a pipe, keys decoded ahead belong to the same stream.
  const int c = decoder_.has_key() ? decoder_.take_key() : next_byte();
  if (c < 0) return -1;
  if (screen_) echo(c);
  line_begun_ = c != '\n';
  // The line is complete; unless typed-ahead text is still held, the terminal
  // goes back to resting in key mode.
  if (c == '\n' && !unread()) set_mode(Mode::Keys);
  return c;
}

// The DOS console echoed a typed line on its screen; the model takes the
// line whole at its end (a terminal has shown it meanwhile, a pipe never does),
// so the next screen holds the answer and its line end.
void TerminalConsole::echo(int c) {
  if (echoed_ > 0) {
    --echoed_;
    return;
  }
  if (c == '\n' || (c >= 0x20 && c < 0x7F)) echo_.push_back(static_cast<char>(c));
  if (c != '\n') return;
  model_.feed(echo_);
  echo_.clear();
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

}  // namespace

std::unique_ptr<ConsoleBackend> terminal_console_create(int in_fd, int out_fd) {
  return std::make_unique<TerminalConsole>(in_fd, out_fd);
}
