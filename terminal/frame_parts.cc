// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/frame_parts.h"

#include <algorithm>
#include <string>
#include <vector>

// Builds the picture a console shows from the DOS screen model and the texts beside it.
// frame_compose copies the model's rows, cursor and bells; for an interactive console
// frame_side_rows then adds the status and key lines, and the open help panel goes on last, over
// the DOS rows. Text reaches the cells through put_text, one cell a character, and text_columns
// counts by the same measure. Drawing changes the frame alone, but composing takes the model's
// bells, so each bell reaches one frame.
size_t text_columns(std::string_view text) {
  size_t n = 0;
  for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

void put_text(DosRow& row, int column, std::string_view text, const Cell& look) {
  for (size_t i = 0; i < text.size() && column < DOS_COLUMNS;) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    char32_t c = lead;
    size_t length = 1;
    // The lead byte gives the length and the top bits, each later byte six more: E2 94 80 gives 2,
    // then 0x94, then 0x2500. The bound on text.size() below keeps a character cut short at the
    // end from reading past it.
    if (lead >= 0xF0) {
      c = lead & 0x07, length = 4;
    } else if (lead >= 0xE0) {
      c = lead & 0x0F, length = 3;
    } else if (lead >= 0xC0) {
      c = lead & 0x1F, length = 2;
    }
    for (size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    // A code below 0x20 would be a control code to a terminal, so it is kept as a blank.
    if (c < 0x20) c = U' ';
    row[column++] = Cell{c, look.attr, look.fg, look.bg};
  }
}

void frame_side_rows(Frame& frame, const SideRows& side) {
  Cell bar{};
  bar.attr = ATTR_REVERSE;
  // Row index 25 exists only on a terminal of 26 rows or more. With fewer, a status may cover row
  // index 24 instead, filled across so that no DOS text shows beside it.
  if (!side.status.empty() && side.rows > STATUS_ROW) {
    put_text(frame.rows[STATUS_ROW], 0, side.status, bar);
  } else if (side.status_over) {
    frame.rows[DOS_ROWS - 1].fill(bar);
    put_text(frame.rows[DOS_ROWS - 1], 0, side.status, bar);
  }
  if (side.help && !side.help->keys.empty() && side.rows > KEY_LINE_ROW) {
    put_text(frame.rows[KEY_LINE_ROW], 0, side.help->keys, Cell{});
    // Where the panel has something to tell, the line says how to open it.
    if (!side.help->text.empty()) {
      // Counted in columns, not bytes, or a key line with characters beyond ASCII would push the
      // hint too far right.
      put_text(frame.rows[KEY_LINE_ROW], static_cast<int>(text_columns(side.help->keys)), F1_HINT,
               Cell{});
    }
  }
  if (side.help_open && side.help) help_panel_draw(frame, *side.help);
}

void help_panel_draw(Frame& frame, const ScreenHelp& help) {
  std::vector<std::string_view> lines;
  std::string_view text = help.text;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (!help.keys.empty()) {
    if (!lines.empty()) lines.push_back({});
    lines.push_back(help.keys);
  }
  lines.push_back({});
  lines.push_back("(any key: back to the screen)");
  const int inner = DOS_COLUMNS - 6;
  // Two rows are kept for the borders, so at most 23 lines are drawn. Five lines give top 9, with
  // borders on rows 9 and 15.
  const int height = std::min<int>(static_cast<int>(lines.size()), DOS_ROWS - 2);
  const int top = (DOS_ROWS - height - 2) / 2;
  const int left = 2;
  const Cell plain{};
  auto border = [&](int row, const char* corner_left, const char* corner_right) {
    std::string line = corner_left;
    for (int i = 0; i < inner + 2; ++i) line += "\u2500";
    put_text(frame.rows[row], left, line + corner_right, plain);
  };
  border(top, "\u250C", "\u2510");
  for (int i = 0; i < height; ++i) {
    DosRow& row = frame.rows[top + 1 + i];
    // Blanks columns 2 to 79 first, or the DOS text would show through around shorter lines.
    for (int c = left; c < left + inner + 4; ++c) row[c] = plain;
    put_text(row, left, "\u2502", plain);
    put_text(row, left + 2, lines[i].substr(0, inner), plain);
    put_text(row, left + inner + 3, "\u2502", plain);
  }
  border(top + height + 1, "\u2514", "\u2518");
  frame.cursor_visible = false;
}

Frame frame_compose(DosScreen& model, bool interactive, bool waiting, bool editing,
                    const SideRows& side) {
  Frame frame;
  // A 50-row terminal gives 27 rows and a 26-row one 26. The max below keeps at least 25, which
  // the copy of the DOS rows needs.
  const int rows = interactive ? std::min(side.rows, KEY_LINE_ROW + 1) : DOS_ROWS;
  frame.rows.assign(static_cast<size_t>(std::max(rows, DOS_ROWS)), DosRow{});
  for (int r = 0; r < DOS_ROWS; ++r) frame.rows[r] = model.row(r);
  frame.cursor_row = model.cursor_row();
  frame.cursor_column = model.cursor_column();
  frame.cursor_visible = (model.cursor_visible() && waiting) || editing;
  frame.bells = model.take_bells();
  if (interactive) frame_side_rows(frame, side);
  return frame;
}
