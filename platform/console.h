// The console as the platform gives it: buffered output, keys without echo,
// echoed lines, the time of day and the environment. One backend is installed
// at start (the terminal, or a script for tests); everything above goes through
// these free functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Thrown by a read that must wait when standard input has ended with nothing
// unread. The program entry catches it and ends cleanly (exit status 0).
struct InputEnded {};

// Thrown when SIGINT, SIGTERM, SIGHUP or SIGPIPE arrived; the entry restores the
// terminal, saves what must be saved and exits with 128 + signal.
struct ProgramSignalled {
  int signal_number;
};

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Output goes to a buffer; flush() hands it to the screen in one write.
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;
  // One key, no echo. Terminal cursor and function keys arrive as the IBM
  // PC's two codes (0x00, scan code); Backspace arrives as 0x08.
  // Returns -1 at end of input, or when an ending signal woke the wait.
  virtual int getch() = 0;
  // True when a key (or unread scripted input) is waiting; never takes it.
  virtual bool kbhit() = 0;
  // True when standard input has ended and nothing unread is left.
  virtual bool input_ended() = 0;
  // Waits until a key is waiting or the time of day reaches deadline_seconds;
  // true when a key is waiting. Uses no CPU while it waits.
  virtual bool wait_key_until(int64_t deadline_seconds) = 0;
  // One character of an echoed, line-edited line ("\n" ends it);
  // -1 at end of input, or when an ending signal woke the wait.
  virtual int line_getc() = 0;
  // Drops the rest of a line that line_getc has begun; input not yet begun
  // (a pending key, the next line) stays.
  virtual void discard_begun_line() = 0;
  // Time of day in whole seconds.
  virtual int64_t now_seconds() = 0;
  // Puts the terminal back as it was found (idempotent).
  virtual void restore() {}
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
int console_line_getc();
void console_discard_begun_line();
int64_t console_now_seconds();

// Environment lookup (absent gives nullopt).
std::optional<std::string> platform_getenv(const char* name);

// Signal handling: SIGINT, SIGTERM, SIGHUP and SIGPIPE set a flag that the
// next console wait turns into ProgramSignalled.
void console_signals_install();
int console_pending_signal();  // 0 when none
