// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal console's inside, shared by its files: construction and the
// factory (terminal_console.cc), modes and signal hooks (terminal_modes.cc),
// key input and its timing (terminal_input.cc), frames and the help panel
// (terminal_frame.cc). Nothing outside terminal/ includes it.
#pragma once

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
#include <string_view>
#include <vector>

#include "platform/bounded_write.h"
#include "platform/fatal_restore.h"
#include "terminal/console_signals_posix.h"
#include "terminal/dos_screen.h"
#include "terminal/frame_parts.h"
#include "terminal/key_decoder.h"
#include "terminal/line_editor.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_renderer.h"

namespace terminal_console_impl {

// How long the rest of a key's sequence may take to follow its ESC, unless
// ESCDELAY (milliseconds, as curses programs read it) says otherwise. Over
// SSH or a serial console an arrow's bytes can arrive far apart; a lone Esc
// waits this long to be known as one.
constexpr int ESC_WAIT_MS = 300;
constexpr int ESC_WAIT_MS_MAX = 10000;
// ESCDELAY's value when it is a number of milliseconds, else the default.
int esc_wait_ms(const char* escdelay);
constexpr int ESC = 0x1B;
constexpr size_t READ_CHUNK = 4096;
constexpr size_t OUTPUT_LIMIT = 65536;

constexpr int CTRL_L = 0x0C;
constexpr int CTRL_Z = 0x1A;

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
extern TerminalHooks hooks;
extern volatile sig_atomic_t resized;
extern volatile sig_atomic_t continued;

void hooks_leave_screen();
// Set once output was given up: later writes on the way out are skipped.
extern volatile sig_atomic_t output_stalled;
void install_hooks_once();
int64_t now_milliseconds();
// Writes all of bytes, across partial writes and interruptions. Errors drop
// the rest: there is nobody left to show it to.
void write_all(int fd, const std::string& bytes);

class TerminalConsole final : public StandardConsole {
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
  // The smallest field asked for the next answer stands (a screen may ask
  // for less than its line buffer holds).
  void line_field(size_t characters) override {
    field_ = field_ ? std::min(field_, characters) : characters;
  }
  void drop_rest_of_key() override {
    if (terminal_ && decoder_.second_code()) decoder_.take_key();
  }
  void status(std::string_view text) override {
    status_ = text;
    status_over_ = !status_.empty() && rows_ <= DOS_ROWS;
    if (plain() && !text.empty()) print_note(text);
  }
  // Keys and screen on a terminal, drawn or printed as plain text.
  bool on_terminal() const override { return interactive_ || (plain() && terminal_); }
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
  // After a read gave nothing (read_error: its errno, 0 for end of file):
  // whether the terminal hung up.
  bool hung_up(int read_error) const;
  bool read_if_ready();
  bool byte_follows(int wait_ms);
  int next_byte();
  bool unread() const { return in_pos_ < in_.size(); }
  bool key_waiting() const { return decoder_.has_key() || unread(); }
  void set_mode(Mode mode);
  void begin_line();
  void echo(int c);

  // The screen printed as plain text: a status is a line of its own.
  bool plain() const { return screen_ && !renderer_->addressable(); }
  void print_note(std::string_view text);
  // Before the terminal is given back: a terminal without a screen of its
  // own keeps what was drawn, so the rows beside the DOS screen are wiped.
  void wipe_side_rows();

  // The screen drawn from the model (standard output a terminal).
  void take_events();
  void measure();
  Frame compose();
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
  const ScreenHelp* keys_printed_ = nullptr;  // plain text: the keys last printed
  size_t field_ = 0;                          // the next answer's length; 0: to the end of the row
  int esc_wait_ms_ = ESC_WAIT_MS;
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

}  // namespace terminal_console_impl
