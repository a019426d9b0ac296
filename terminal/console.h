// SPDX-License-Identifier: GPL-2.0-or-later
// The console as the platform gives it: buffered output, keys without echo,
// echoed lines, the time of day, the signals that end the program. One
// backend is installed at start (the terminal, or a script for tests);
// everything above goes through these free functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Thrown by a read that must wait when standard input has ended with nothing
// unread. The program entry catches it and ends cleanly (exit status 0).
struct InputEnded {};

// Thrown when a signal that ends the program arrived (SIGINT, SIGTERM,
// SIGHUP and every other one whose default would end it, but for faults and
// the quit key); the entry restores the terminal, saves what must be saved
// and exits with 128 + signal.
struct ProgramSignalled {
  int signal_number;
};

// What the current screen tells about its keys on a terminal: the key line
// under the DOS screen, and the few lines F1 shows over it ('\n' separated).
struct ScreenHelp {
  std::string_view keys;
  std::string_view text;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Output goes to a buffer; flush() hands it to the screen in one write.
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
  // One key, no echo. Terminal cursor and function keys arrive as the IBM
  // PC's two codes (0x00, scan code); Backspace arrives as 0x08. Where the
  // screen is drawn on a terminal, F1 and Ctrl-L are the terminal's own and
  // never arrive.
  // Returns -1 at end of input, or when an ending signal woke the wait.
  virtual int getch() = 0;
  // True when a key (or unread scripted input) is waiting; never takes it.
  virtual bool kbhit() = 0;
  // True when standard input has ended and nothing unread is left.
  virtual bool input_ended() = 0;
  // Waits until a key is waiting or the time of day reaches deadline_seconds;
  // true when a key is waiting. Uses no CPU while it waits.
  virtual bool wait_key_until(int64_t deadline_seconds) = 0;
  // The same for a short pause of ms milliseconds. Scripted input has no
  // clock: there it only looks whether a key is waiting.
  virtual bool wait_key_for_ms(uint32_t /*ms*/) { return kbhit(); }
  // One character of an echoed, line-edited line ("\n" ends it);
  // -1 at end of input, or when an ending signal woke the wait.
  virtual int line_getc() = 0;
  // Drops the rest of a line that line_getc has begun; input not yet begun
  // (a pending key, the next line) stays.
  virtual void discard_begun_line() = 0;
  // Time of day in whole seconds.
  virtual int64_t now_seconds() = 0;
  // The next line read is an answer of at most characters characters: a
  // terminal's line editor stops there.
  virtual void line_field(size_t /*characters*/) {}
  // Drops what is left of the key getch just gave (an arrow's scan code), on
  // a terminal; elsewhere the key table needs both codes as they come.
  virtual void drop_rest_of_key() {}
  // The rows a terminal has beside the DOS screen; nothing elsewhere.
  virtual void status(std::string_view /*text*/) {}
  virtual void screen_help(const ScreenHelp* /*help*/) {}
  // True when a person reads the screen and types on a terminal (the status
  // row and the key line drawn, or notes printed as lines on a terminal of
  // plain text); false on a pipe or a file.
  virtual bool on_terminal() const { return false; }
};

// Installs the backend used by every function below (not owned).
void console_install(ConsoleBackend* backend);

void console_write(std::string_view bytes);
void console_putc(char c);
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_flush();

// Each flushes output first, unless a key is already waiting (then nothing
// blocks). getch and line_getc throw InputEnded at end of
// input; so does kbhit once input has ended with nothing unread (a polling
// loop must not spin for ever); wait_key_until just runs to its deadline.
int console_getch();
bool console_kbhit();
bool console_wait_key_until(int64_t deadline_seconds);
bool console_wait_key_for_ms(uint32_t ms);
int console_line_getc();
void console_discard_begun_line();
void console_line_field(size_t characters);
void console_drop_rest_of_key();
int64_t console_now_seconds();

// On a terminal taller than 25 rows, one line under the DOS screen until the
// next status (empty: none); on one of 25 rows, over its last row until the
// next key. Shown at the next flush. Nothing on a pipe.
void console_status(std::string_view text);
// The current screen's key line (under the status row, where the terminal
// has the room) and F1 panel; nullptr: none. help must outlive its use (a
// constant). On a terminal F1 opens the panel over the screen, the next key
// closes it and the screen comes back cell for cell; F1 never reaches the
// screens. Nothing on a pipe.
void console_screen_help(const ScreenHelp* help);
// The help last given to console_screen_help, so that a prompt over a screen
// can put the screen's back.
const ScreenHelp* console_screen_help_shown();
// True on a terminal: what only a person at a terminal needs (a key wait
// after a message that would otherwise vanish) is done only then.
bool console_on_terminal();

// Signal handling: every signal that ends the program unwound (on Windows,
// Ctrl-C and the console closing as SIGINT and SIGHUP) sets a flag that the
// next console wait turns into ProgramSignalled.
// A signal the caller left ignored (nohup, trap '' INT) stays ignored.
void console_signals_install();
// The signals that end the program at once (faults, abort, the quit key)
// run every fatal restore (platform/fatal_restore.h) first. Once; part of
// console_signals_install.
void console_fatal_signals_install();
int console_pending_signal();  // 0 when none
// Sets that flag: the platform's handlers call it (safe in a signal handler).
void console_signal_note(int signal_number);
