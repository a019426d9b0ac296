// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/console.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

ConsoleBackend* backend = nullptr;
volatile std::sig_atomic_t pending_signal = 0;

ConsoleBackend& active() {
  if (!backend) {
    std::fputs("fq36adj: internal error: no console installed\n", stderr);
    std::abort();
  }
  return *backend;
}

void check_signal() {
  if (pending_signal) throw ProgramSignalled{pending_signal};
}

// Output must be on the screen before the program blocks for a key; while
// keys are already waiting it does not block, so the redraws of a key that
// arrives as two codes, or of keys typed ahead, go out together.
void flush_unless_key_waiting() {
  if (!active().kbhit()) active().flush();
}

}  // namespace

void console_install(ConsoleBackend* b) { backend = b; }

void console_write(std::string_view bytes) { active().write(bytes); }
void console_putc(char c) { active().write(std::string_view(&c, 1)); }

void console_printf(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n >= 0 && n < static_cast<int>(sizeof buffer)) {
    active().write(std::string_view(buffer, static_cast<size_t>(n)));
  } else if (n >= 0) {
    // Longer than the buffer: formatted again in full rather than cut.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, again);
    text.pop_back();
    active().write(text);
  }
  va_end(again);
}

void console_flush() { active().flush(); }

int console_getch() {
  check_signal();
  flush_unless_key_waiting();
  int key = active().getch();
  check_signal();
  if (key < 0) throw InputEnded{};
  return key;
}

bool console_kbhit() {
  check_signal();
  if (active().kbhit()) return true;
  // A loop that polls shows what it drew between polls.
  active().flush();
  if (active().input_ended()) throw InputEnded{};
  return false;
}

namespace {

// A wait for a key shows what was drawn before it and lets a signal end it
// on either side.
template <typename Wait>
bool checked_wait(Wait wait) {
  check_signal();
  flush_unless_key_waiting();
  const bool hit = wait();
  check_signal();
  return hit;
}

}  // namespace

bool console_wait_key_until(int64_t deadline_seconds) {
  return checked_wait([&] { return active().wait_key_until(deadline_seconds); });
}

bool console_wait_key_for_ms(uint32_t ms) {
  return checked_wait([&] { return active().wait_key_for_ms(ms); });
}

int console_line_getc() {
  check_signal();
  active().flush();
  int c = active().line_getc();
  check_signal();
  if (c < 0) throw InputEnded{};
  return c;
}

void console_discard_begun_line() { active().discard_begun_line(); }

int64_t console_now_seconds() { return active().now_seconds(); }

void console_line_field(size_t characters) { active().line_field(characters); }
void console_drop_rest_of_key() { active().drop_rest_of_key(); }
void console_status(std::string_view text) { active().status(text); }
namespace {
const ScreenHelp* shown_help = nullptr;
}  // namespace

void console_screen_help(const ScreenHelp* help) {
  shown_help = help;
  active().screen_help(help);
}
const ScreenHelp* console_screen_help_shown() { return shown_help; }
bool console_on_terminal() { return active().on_terminal(); }

void console_signal_note(int signal_number) { pending_signal = signal_number; }

int console_pending_signal() { return pending_signal; }
