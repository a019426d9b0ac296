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
#include <exception>
#include <string>

#include "platform/key_decoder.h"

namespace {

// How long the rest of a key's sequence may take to follow its ESC. Terminals
// send a sequence in one burst, over a network too; nobody presses a second
// key within this time after ESC.
constexpr int ESC_WAIT_MS = 50;
constexpr int ESC = 0x1B;
constexpr size_t READ_CHUNK = 4096;
constexpr size_t OUTPUT_LIMIT = 65536;

// The signals that end the program through the console's flag; a wait must
// wake for them.
constexpr int WAKING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Signals that end the program without unwinding: the terminal is put back
// first, then the signal takes its course.
constexpr int FATAL_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGQUIT};

// What the hooks below need to put the terminal back (or to set it again after
// a stop). They only call tcsetattr, which is safe in a signal handler.
struct TerminalHooks {
  int fd = -1;
  termios found{};
  termios current{};
  volatile sig_atomic_t modified = 0;
};
TerminalHooks hooks;
std::terminate_handler previous_terminate = nullptr;
struct sigaction previous_fatal[std::size(FATAL_SIGNALS)];

void hooks_restore() {
  if (!hooks.modified) return;
  tcsetattr(hooks.fd, TCSANOW, &hooks.found);
  hooks.modified = 0;
}

void on_fatal_signal(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  hooks_restore();
  for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    if (FATAL_SIGNALS[i] == signal_number) sigaction(signal_number, &previous_fatal[i], nullptr);
  }
  // A fault comes back by itself when the instruction runs again; anything
  // sent (abort, kill, the quit key) is raised anew.
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  if (!fault || !info || info->si_code <= 0) raise(signal_number);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  // The shell that stopped us set its own modes; ours come back.
  if (hooks.modified) tcsetattr(hooks.fd, TCSANOW, &hooks.current);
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
  for (size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    sigaction(FATAL_SIGNALS[i], &action, &previous_fatal[i]);
  }
  struct sigaction cont {};
  cont.sa_handler = on_continue;
  cont.sa_flags = SA_RESTART;
  sigemptyset(&cont.sa_mask);
  sigaction(SIGCONT, &cont, nullptr);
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

class TerminalConsole final : public ConsoleBackend {
 public:
  TerminalConsole(int in_fd, int out_fd);
  ~TerminalConsole() override;

  void write(std::string_view bytes) override {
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
  int line_getc() override;
  void discard_begun_line() override;
  int64_t now_seconds() override { return now_milliseconds() / 1000; }
  void restore() override { set_mode(Mode::Found); }

 private:
  // Found: as the terminal was; Keys: raw, no echo; Line: canonical, echoed.
  enum class Mode { Found, Keys, Line };
  enum class Wait { Ready, TimedOut, Interrupted };

  Wait wait_input(int64_t timeout_ms);
  bool read_chunk();
  bool read_if_ready();
  bool byte_follows(int wait_ms);
  int next_byte();
  bool unread() const { return in_pos_ < in_.size(); }
  bool key_waiting() const { return decoder_.has_key() || unread(); }
  void set_mode(Mode mode);
  void begin_line();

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
};

TerminalConsole::TerminalConsole(int in_fd, int out_fd) : in_fd_(in_fd), out_fd_(out_fd) {
  terminal_ = isatty(in_fd_) && tcgetattr(in_fd_, &found_) == 0;
  if (!terminal_) return;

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

  // Lines: the terminal's own line editing and echo; Return ends the line as "\n".
  line_ = found_;
  line_.c_lflag |= ICANON | ECHO | ISIG;
  line_.c_iflag |= ICRNL;
  line_.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);

  install_hooks_once();
  hooks.modified = 0;
  hooks.fd = in_fd_;
  hooks.found = found_;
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

void TerminalConsole::flush() {
  if (out_.empty()) return;
  write_all(out_fd_, out_);
  out_.clear();
}

// Sleeps until input is readable, the timeout passes (-1: none) or a signal
// comes. The waking signals are blocked until ppoll unblocks them atomically,
// so one that arrives just before the wait still ends it. Once input has
// ended there is nothing to watch and this only sleeps.
TerminalConsole::Wait TerminalConsole::wait_input(int64_t timeout_ms) {
  sigset_t waking, previous;
  sigemptyset(&waking);
  for (int signal_number : WAKING_SIGNALS) sigaddset(&waking, signal_number);
  pthread_sigmask(SIG_BLOCK, &waking, &previous);
  Wait result = Wait::Interrupted;
  if (!console_pending_signal()) {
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

int TerminalConsole::getch() {
  set_mode(Mode::Keys);
  while (!decoder_.has_key()) {
    const int byte = next_byte();
    if (byte < 0) {
      if (!decoder_.in_sequence()) return -1;
      decoder_.finish();
      break;
    }
    const bool may_continue = byte == ESC || decoder_.in_sequence();
    const bool more = may_continue && byte_follows(ESC_WAIT_MS);
    decoder_.feed(byte, more);
    if (decoder_.in_sequence() && !more) decoder_.finish();
  }
  return decoder_.take_key();
}

bool TerminalConsole::kbhit() {
  set_mode(Mode::Keys);
  if (key_waiting()) return true;
  read_if_ready();
  return key_waiting();
}

bool TerminalConsole::input_ended() {
  if (key_waiting()) return false;
  read_if_ready();
  return ended_ && !key_waiting();
}

bool TerminalConsole::wait_key_until(int64_t deadline_seconds) {
  set_mode(Mode::Keys);
  for (;;) {
    if (key_waiting()) return true;
    const int64_t left = deadline_seconds * 1000 - now_milliseconds();
    if (left <= 0) return false;
    const Wait wait = wait_input(std::min<int64_t>(left, INT_MAX));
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
    out_.append(in_);
    flush();
  }
}

int TerminalConsole::line_getc() {
  if (terminal_ && mode_ != Mode::Line) begin_line();
  // From a pipe, keys decoded ahead belong to the same stream.
  const int c = decoder_.has_key() ? decoder_.take_key() : next_byte();
  if (c < 0) return -1;
  line_begun_ = c != '\n';
  // The line is complete; unless typed-ahead text is still held, the terminal
  // goes back to resting in key mode.
  if (c == '\n' && !unread()) set_mode(Mode::Keys);
  return c;
}

void TerminalConsole::discard_begun_line() {
  if (!line_begun_) return;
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
