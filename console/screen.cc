// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include "terminal/console.h"

namespace {
Highlight highlight = Highlight::blink;
}  // namespace

void screen_highlight_use(Highlight style) { highlight = style; }

void clear_screen() { console_write("\x1b[2J"); }

void goto_xy(int16_t column, int16_t row) {
  console_write("\x1b[");
  put_decimal(row);
  console_putc(';');
  put_decimal(column);
  console_putc('H');
}

void attr_reset() { console_write("\x1b[0m"); }
void attr_reverse() { console_write("\x1b[7m"); }
void attr_highlight() { console_write(highlight == Highlight::underline ? "\x1b[4m" : "\x1b[5m"); }
void cursor_hide() { console_write("\x1b[>5h"); }
void cursor_show() { console_write("\x1b[>5l"); }

void put_decimal(int16_t value) {
  if (value >= 10) console_putc(static_cast<char>('0' + (value / 10) % 10));
  console_putc(static_cast<char>('0' + value % 10));
}

void put_padded(const char* text, int16_t width) {
  int16_t written = 0;
  while (written < width && text[written] != '\0') ++written;
  console_write(std::string_view(text, written));
  for (; written < width; ++written) console_putc(' ');
}

namespace {

struct KeyFold {
  int code;
  int key;
};

// Both PC types' cursor codes: the PC-9801's control codes and the IBM PC's
// second code (which is also an upper-case letter).
constexpr KeyFold KEY_FOLDS[] = {
    {0x0B, KEY_UP},   {0x48, KEY_UP},   {0x0A, KEY_DOWN},  {0x50, KEY_DOWN},
    {0x08, KEY_LEFT}, {0x4B, KEY_LEFT}, {0x0C, KEY_RIGHT}, {0x4D, KEY_RIGHT},
};

const ScreenHelp* key_wait_help = nullptr;

}  // namespace

int fold_key(int code) {
  for (const auto& fold : KEY_FOLDS) {
    if (fold.code == code) return fold.key;
  }
  return code;
}

int read_key() { return fold_key(console_getch()); }

void wait_any_key_set_help(const ScreenHelp* help) { key_wait_help = help; }

int wait_any_key() {
  console_write("\x1b[5;46mHit any key\x1b[m > ");
  console_flush();
  // A real wait says which keys end it; a key already typed ends it at once,
  // and a screen whose own key line is its wait's ("any key ...") keeps it.
  const ScreenHelp* screen_keys = console_screen_help_shown();
  const bool own = screen_keys && screen_keys->keys.starts_with("any key");
  const bool says_so = key_wait_help && !own && !console_kbhit();
  if (says_so) console_screen_help(key_wait_help);
  // The platform wait sleeps until a key comes; it never spins.
  while (!console_kbhit()) console_wait_key_until(console_now_seconds() + 3600);
  const int key = console_getch();
  // On a terminal the whole key pressed is taken: an arrow's second code
  // must not act at the next wait.
  console_drop_rest_of_key();
  if (says_so) console_screen_help(screen_keys);
  return key;
}

void input_line(char* buffer, size_t size) {
  // A terminal's line editor stops at the field's end (the newline takes the last byte).
  if (size > 1) console_line_field(size - 1);
  size_t stored = 0;
  for (;;) {
    int c = console_line_getc();
    if (c == '\n') {
      if (size > 0) buffer[stored < size ? stored : size - 1] = '\n';
      return;
    }
    // Keep room for the newline; the rest of an overlong line is consumed.
    if (stored + 1 < size) buffer[stored++] = static_cast<char>(c);
  }
}

int input_line_nonempty(char* buffer, size_t size) {
  input_line(buffer, size);
  return buffer[0] == '\n' ? 0 : 1;
}

char read_answer() {
  char line[16];
  input_line(line);
  return line[0];
}

void wait_return() {
  char line[16];
  input_line(line);
}
