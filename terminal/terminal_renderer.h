// SPDX-License-Identifier: GPL-2.0-or-later
// Draws frames of the DOS screen (and the rows under it) onto a real
// terminal with the sequences of its terminfo entry, sending at each draw
// only the difference between what the terminal shows and the frame, the
// way curses refreshes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/dos_screen.h"

// What is to be on the terminal: rows of 80 cells from the top left, and the cursor.
struct Frame {
  std::vector<DosRow> rows;
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_visible = true;
  int bells = 0;
};

// The sequences a terminal type offers, with padding taken out; empty when absent.
struct TerminalCapabilities {
  std::string clear, cup, cr, cud1, civis, cnorm, sgr0, bold, rev, smso, smul, blink, invis, setaf,
      setab, smcup, rmcup, bel;
  int colors = 0;
  bool auto_margin = false;    // am: writing the last column moves the cursor on
  bool wrap_deferred = false;  // xenl: ... only at the next character
  bool utf8 = false;           // the locale's character set: what may be sent beyond ASCII
};

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 as its
// character set, as setlocale and nl_langinfo(CODESET) tell; the program
// itself stays in the C locale, so its numbers never change form.
bool locale_charset_utf8();
// UTF-8 text as the character set can show it: itself, or beyond ASCII the
// stand-ins the screens draw (^ v < > for the arrows).
std::string text_for_charset(std::string_view utf8_text, bool utf8);

// Looks a terminal type up in the terminfo database (term nullptr: $TERM).
// False, with a one-line reason, when there is no entry.
bool terminal_capabilities_load(const char* term, int fd, TerminalCapabilities& caps,
                                std::string& why);

class TerminalRenderer {
 public:
  explicit TerminalRenderer(TerminalCapabilities caps);

  // Without clearing and cursor addressing the screen cannot be drawn in
  // place; such a terminal gets the screen's text printed whole instead.
  bool addressable() const { return addressable_; }
  void resize(int rows, int columns);
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // The sequences to take the terminal over (alternate screen) and to give
  // it back as found (attributes, cursor, the shell's screen).
  std::string enter() const { return addressable_ ? caps_.smcup : std::string(); }
  std::string leave() const;
  // False where the terminal has no screen of its own to give back (linux,
  // vt100): what is drawn stays under the shell's prompt.
  bool alternate_screen() const { return addressable_ && !caps_.rmcup.empty(); }
  // Forgets what the terminal shows: the next draw is whole. The cursor's
  // visibility too: a stop gives the shell its cursor back behind our back.
  void invalidate() {
    known_ = false;
    cursor_shown_ = -1;
  }
  // The bytes that make the terminal show frame.
  std::string draw(const Frame& frame);
  // Plain text: ends the line left open for an echo, if one is.
  std::string end_line() {
    const bool open = line_open_;
    line_open_ = false;
    return open ? "\r\n" : "";
  }
  // Plain text: one row's text as a line of its own, trailing blanks cut.
  std::string text_line(const DosRow& row) const;
  // A few lines ('\n' between) alone on a cleared screen (the terminal too
  // small), each cut to the terminal's width.
  std::string notice(std::string_view text);

 private:
  struct Look {
    uint8_t attr = 0, fg = 0, bg = 0;
    bool operator==(const Look&) const = default;
  };
  std::string draw_plain(const Frame& frame);
  void move_to(std::string& out, int row, int column);
  void set_look(std::string& out, const Look& look);
  void put_cell(std::string& out, const Cell& cell);
  bool writable(int row, int column) const;

  TerminalCapabilities caps_;
  bool addressable_ = false;
  int rows_ = DOS_ROWS;
  int columns_ = DOS_COLUMNS;
  // What the terminal shows, as far as known.
  bool known_ = false;
  std::vector<DosRow> shown_;
  int row_ = -1;  // the terminal's cursor; -1 unknown
  int column_ = -1;
  Look look_;
  bool look_known_ = false;
  int cursor_shown_ = -1;   // -1 unknown, 0 hidden, 1 shown
  bool line_open_ = false;  // plain text: the last line printed waits for an echo
  // The capability that shows each attribute bit (another where one is missing).
  std::string attribute_on_[5];
};
