// SPDX-License-Identifier: GPL-2.0-or-later
// Screen and keyboard primitives: the exact ANSI bytes of every output
// operation, the key folding of both PC types, and the line readers.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScreenHelp;

// How attr_highlight marks text: the PC-9801's console underlines, the IBM
// PC's blinks. Set once by start-up; blink until then.
enum class Highlight : uint8_t { underline, blink };
void screen_highlight_use(Highlight style);

inline constexpr int KEY_UP = 1;
inline constexpr int KEY_DOWN = 2;
inline constexpr int KEY_LEFT = 3;
inline constexpr int KEY_RIGHT = 4;

void clear_screen();
void goto_xy(int16_t column, int16_t row);
void attr_reset();
void attr_reverse();
void attr_highlight();
void cursor_hide();
void cursor_show();
void put_decimal(int16_t value);
void put_padded(const char* text, int16_t width);

// Folds the codes of both PC types' cursor keys into KEY_UP..KEY_RIGHT.
int fold_key(int code);
int read_key();
int wait_any_key();
// The key line wait_any_key shows on a terminal while it waits (the screen's
// comes back after the key); nullptr, as at start: the screen's stays.
void wait_any_key_set_help(const ScreenHelp* help);

// Reads one line up to and including its "\n" into buffer (size bytes).
// Never stores past the buffer: an overlong line is cut (its last stored
// character is the "\n") and the rest of it is consumed.
void input_line(char* buffer, size_t size);
int input_line_nonempty(char* buffer, size_t size);
// The first character of the next line ("\n" when the line is empty); the
// rest of the line is read and dropped. How the screens take a typed answer.
char read_answer();
// Reads one line and drops it: the "Hit RETURN" waits.
void wait_return();
template <size_t N>
void input_line(char (&buffer)[N]) {
  input_line(buffer, N);
}
template <size_t N>
int input_line_nonempty(char (&buffer)[N]) {
  return input_line_nonempty(buffer, N);
}
