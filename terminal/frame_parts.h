// SPDX-License-Identifier: GPL-2.0-or-later
// What a console draws beside the DOS screen, the same on every platform:
// the status row, the key line and the F1 panel, and text put into cells.
#pragma once

#include <cstddef>
#include <string_view>

#include "terminal/console.h"
#include "terminal/dos_screen.h"
#include "terminal/terminal_renderer.h"

// The rows a terminal may have beside the DOS screen: the status row and the key line.
constexpr int STATUS_ROW = DOS_ROWS;
constexpr int KEY_LINE_ROW = DOS_ROWS + 1;
// Follows every key line whose screen has an F1 panel.
constexpr std::string_view F1_HINT = "  F1 help";

// Columns of UTF-8 text, one a character.
size_t text_columns(std::string_view text);
// Appends text (UTF-8) to a row of cells from column on, as far as it goes.
void put_text(DosRow& row, int column, std::string_view text, const Cell& look);

// What the rows beside the DOS screen show now.
struct SideRows {
  int rows;                 // the terminal's
  std::string_view status;  // the status row's text
  bool status_over;         // over row 25 until the next key
  const ScreenHelp* help;   // the key line and the F1 panel; nullptr: none
  bool help_open;
};
// Draws them into a frame of the terminal's rows (the DOS screen's drawn).
void frame_side_rows(Frame& frame, const SideRows& side);
// The whole frame: the DOS screen from the model (its bells taken), and
// where the console is interactive the rows beside it. The cursor shows
// while the program waits, and always where an answer is typed.
Frame frame_compose(DosScreen& model, bool interactive, bool waiting, bool editing,
                    const SideRows& side);
// The F1 panel: the screen's help text in a box in the middle of the DOS
// screen, the key line at its foot.
void help_panel_draw(Frame& frame, const ScreenHelp& help);
