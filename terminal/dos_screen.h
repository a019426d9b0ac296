// SPDX-License-Identifier: GPL-2.0-or-later
// The DOS console as the screens meant it: an 80x25 grid of characters and
// attributes that the program's console bytes are interpreted into, as the
// DOS console driver would (clear homes the cursor, attributes add until
// reset, writing past column 80 wraps, a line feed on row 25 scrolls). The
// terminal renderer draws it; the line editor writes into it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int DOS_COLUMNS = 80;
inline constexpr int DOS_ROWS = 25;

// Attribute bits of a cell, and its colours: 0 the terminal's own, 1 to 8
// the ANSI colours 0 to 7.
enum : uint8_t {
  ATTR_BOLD = 1,
  ATTR_UNDERLINE = 2,
  ATTR_BLINK = 4,
  ATTR_REVERSE = 8,
  ATTR_HIDDEN = 16,
};

// A character is kept as its code point: the rows under the DOS screen may
// show more than ASCII.
struct Cell {
  char32_t ch = U' ';
  uint8_t attr = 0;
  uint8_t fg = 0;
  uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
  bool same_look(const Cell& other) const {
    return attr == other.attr && fg == other.fg && bg == other.bg;
  }
};

using DosRow = std::array<Cell, DOS_COLUMNS>;

class DosScreen {
 public:
  DosScreen() { clear(); }

  // Interprets console bytes; a sequence may be split across calls.
  void feed(std::string_view bytes);

  const Cell& at(int row, int column) const { return cells_[row][column]; }
  const DosRow& row(int r) const { return cells_[r]; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  bool cursor_visible() const { return cursor_visible_; }
  // The attributes the next character is written with.
  Cell pen() const { return pen_; }
  // Bells written since the last call.
  int take_bells() {
    const int n = bells_;
    bells_ = 0;
    return n;
  }

  // For the line editor: puts text (UTF-8, a character a cell) at the
  // cursor's place without moving the cursor or scrolling (what falls past
  // row 25 is dropped), and moves it.
  void put_at(int row, int column, std::string_view text, const Cell& look);
  void move_cursor(int row, int column);

 private:
  void clear();
  void put(char c);
  void line_feed();
  void control_sequence(char final_byte);
  void select_graphic_rendition();

  std::array<DosRow, DOS_ROWS> cells_;
  int row_ = 0;
  int column_ = 0;
  int saved_row_ = 0;
  int saved_column_ = 0;
  bool cursor_visible_ = true;
  Cell pen_;
  int bells_ = 0;
  // A sequence begun but not finished: what follows ESC.
  enum class State : uint8_t { text, escape, csi } state_ = State::text;
  std::string sequence_;
};
