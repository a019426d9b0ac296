// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/dos_screen.h"

#include <algorithm>

namespace {

constexpr char ESC = 0x1B;
constexpr size_t LONGEST_SEQUENCE = 32;  // beyond that it is noise, dropped
constexpr int TAB_STOP = 8;

// The numbers of a sequence's parameters; empty ones are 0.
struct Parameters {
  int value[8] = {};
  int count = 0;
  bool private_marker = false;  // '>' or '?' after the '['
};

Parameters parse(const std::string& text) {
  Parameters p;
  size_t i = 0;
  if (i < text.size() && (text[i] == '>' || text[i] == '?' || text[i] == '=')) {
    p.private_marker = true;
    ++i;
  }
  int current = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      current = std::min(current * 10 + (c - '0'), 9999);
      any = true;
    } else if (c == ';') {
      if (p.count < 8) p.value[p.count++] = current;
      current = 0;
      any = true;
    }
  }
  if (any && p.count < 8) p.value[p.count++] = current;
  return p;
}

int first_or(const Parameters& p, int fallback) {
  return p.count > 0 && p.value[0] > 0 ? p.value[0] : fallback;
}

}  // namespace

void DosScreen::clear() {
  for (auto& r : cells_) r.fill(Cell{' ', pen_.attr, pen_.fg, pen_.bg});
  row_ = 0;
  column_ = 0;
}

void DosScreen::feed(std::string_view bytes) {
  for (const char c : bytes) {
    switch (state_) {
      case State::text:
        if (c == ESC) {
          state_ = State::escape;
        } else {
          put(c);
        }
        break;
      case State::escape:
        if (c == '[') {
          state_ = State::csi;
          sequence_.clear();
        } else {
          // Not a sequence the DOS console knows: ESC and its byte mean nothing.
          state_ = c == ESC ? State::escape : State::text;
        }
        break;
      case State::csi:
        if ((c >= 0x40 && c <= 0x7E)) {
          control_sequence(c);
          state_ = State::text;
        } else if (c == ESC) {
          state_ = State::escape;
        } else if (sequence_.size() < LONGEST_SEQUENCE) {
          sequence_.push_back(c);
        } else {
          state_ = State::text;
        }
        break;
    }
  }
}

void DosScreen::put(char c) {
  switch (c) {
    case '\r':
      column_ = 0;
      return;
    case '\n':
      // The DOS program's C library wrote a line end as CR LF.
      column_ = 0;
      line_feed();
      return;
    case '\b':
      if (column_ > 0) --column_;
      return;
    case '\t':
      column_ = std::min(DOS_COLUMNS - 1, (column_ / TAB_STOP + 1) * TAB_STOP);
      return;
    case '\a':
      ++bells_;
      return;
    default:
      break;
  }
  if (static_cast<unsigned char>(c) < 0x20) return;  // other controls show nothing
  cells_[row_][column_] = Cell{static_cast<unsigned char>(c), pen_.attr, pen_.fg, pen_.bg};
  // The DOS console wraps at once: the character in column 80 sends the
  // cursor to the next row, scrolling on the last.
  if (++column_ == DOS_COLUMNS) {
    column_ = 0;
    line_feed();
  }
}

void DosScreen::line_feed() {
  if (row_ < DOS_ROWS - 1) {
    ++row_;
    return;
  }
  std::rotate(cells_.begin(), cells_.begin() + 1, cells_.end());
  cells_.back().fill(Cell{' ', pen_.attr, pen_.fg, pen_.bg});
}

void DosScreen::control_sequence(char final_byte) {
  const Parameters p = parse(sequence_);
  if (p.private_marker) {
    // The PC-9801's cursor switch (ESC[>5h hides, ESC[>5l shows), and the
    // VT220's (ESC[?25l hides, ESC[?25h shows).
    const bool pc98 = sequence_[0] == '>' && p.count > 0 && p.value[0] == 5;
    const bool vt = sequence_[0] == '?' && p.count > 0 && p.value[0] == 25;
    if (pc98 && (final_byte == 'h' || final_byte == 'l')) cursor_visible_ = final_byte == 'l';
    if (vt && (final_byte == 'h' || final_byte == 'l')) cursor_visible_ = final_byte == 'h';
    return;
  }
  const int n = first_or(p, 1);
  switch (final_byte) {
    case 'H':
    case 'f': {
      const int row = first_or(p, 1);
      const int column = p.count > 1 && p.value[1] > 0 ? p.value[1] : 1;
      row_ = std::clamp(row, 1, DOS_ROWS) - 1;
      column_ = std::clamp(column, 1, DOS_COLUMNS) - 1;
      break;
    }
    case 'A':
      row_ = std::max(0, row_ - n);
      break;
    case 'B':
      row_ = std::min(DOS_ROWS - 1, row_ + n);
      break;
    case 'C':
      column_ = std::min(DOS_COLUMNS - 1, column_ + n);
      break;
    case 'D':
      column_ = std::max(0, column_ - n);
      break;
    case 'J':
      // The DOS console knows only "2": the whole screen, and the cursor home.
      if (p.count > 0 && p.value[0] == 2) clear();
      break;
    case 'K':
      for (int c = column_; c < DOS_COLUMNS; ++c) {
        cells_[row_][c] = Cell{' ', pen_.attr, pen_.fg, pen_.bg};
      }
      break;
    case 's':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':
      row_ = saved_row_;
      column_ = saved_column_;
      break;
    case 'm':
      select_graphic_rendition();
      break;
    default:
      break;  // reports, modes: nothing on the screen
  }
}

void DosScreen::select_graphic_rendition() {
  Parameters p = parse(sequence_);
  if (p.count == 0) p.count = 1;  // ESC[m is ESC[0m
  for (int i = 0; i < p.count; ++i) {
    const int v = p.value[i];
    if (v == 0) {
      pen_ = Cell{};
    } else if (v == 1) {
      pen_.attr |= ATTR_BOLD;
    } else if (v == 4) {
      pen_.attr |= ATTR_UNDERLINE;
    } else if (v == 5) {
      pen_.attr |= ATTR_BLINK;
    } else if (v == 7) {
      pen_.attr |= ATTR_REVERSE;
    } else if (v == 8) {
      pen_.attr |= ATTR_HIDDEN;
    } else if (v >= 30 && v <= 37) {
      pen_.fg = static_cast<uint8_t>(v - 30 + 1);
    } else if (v >= 40 && v <= 47) {
      pen_.bg = static_cast<uint8_t>(v - 40 + 1);
    }
  }
}

void DosScreen::put_at(int row, int column, std::string_view text, const Cell& look) {
  for (size_t i = 0; i < text.size();) {
    if (row >= DOS_ROWS) return;
    // UTF-8, a character a cell; a byte that begins none stands for itself.
    const unsigned char lead = static_cast<unsigned char>(text[i++]);
    char32_t c = lead;
    const size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (more > 0 && i + more <= text.size()) {
      c = lead & (0x3F >> more);
      for (size_t k = 0; k < more; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
      }
    }
    cells_[row][column] = Cell{c, look.attr, look.fg, look.bg};
    if (++column == DOS_COLUMNS) {
      column = 0;
      ++row;
    }
  }
}

void DosScreen::move_cursor(int row, int column) {
  row_ = std::clamp(row, 0, DOS_ROWS - 1);
  column_ = std::clamp(column, 0, DOS_COLUMNS - 1);
}
