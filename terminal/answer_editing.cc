// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/answer_editing.h"

#include <algorithm>

#include "terminal/line_editor.h"

// Works out how much room an answer has on the DOS screen, edits it key by key in place, and
// echoes lines that were typed elsewhere. The editor holds the text, and the screen model is
// redrawn from it after each key. The caller's history is shared with the editor and grows when an
// answer is completed.
size_t answer_field_narrowed(size_t field, size_t characters) {
  return field ? std::min(field, characters) : characters;
}

size_t answer_room(const DosScreen& model, size_t field) {
  const int start_row = model.cursor_row();
  const int start_column = model.cursor_column();
  // The row's last column is kept free for the cursor: with 80 columns, column 70 leaves 9.
  size_t room = static_cast<size_t>(DOS_COLUMNS - 1 - start_column);
  for (int r = start_row + 1; r < DOS_ROWS && room < field; ++r) {
    const DosRow& below = model.row(r);
    if (!std::all_of(below.begin(), below.end(), [](const Cell& c) { return c.ch == U' '; })) break;
    room += DOS_COLUMNS;
  }
  return field ? std::min(room, field) : room;
}

AnswerEnd edit_answer(DosScreen& model, size_t field, std::vector<std::string>& history,
                      bool& editing, const AnswerKeys& keys, std::string& answer) {
  const int start_row = model.cursor_row();
  const int start_column = model.cursor_column();
  LineEditor editor(std::max<size_t>(field, 1), &history);
  const Cell look = model.pen();
  size_t shown = 0;
  auto place = [&](size_t at) {
    const size_t cell = static_cast<size_t>(start_column) + at;
    model.move_cursor(start_row + static_cast<int>(cell / DOS_COLUMNS),
                      static_cast<int>(cell % DOS_COLUMNS));
  };
  auto show = [&] {
    std::string text = editor.text();
    const size_t columns = editor.columns(text.size());
    // After a deletion the text is shorter than what was drawn, so blanks cover the leftover
    // characters.
    if (columns < shown) text.append(shown - columns, ' ');
    model.put_at(start_row, start_column, text, look);
    shown = columns;
    place(editor.columns(editor.cursor()));
  };
  editing = true;
  AnswerEnd end = AnswerEnd::no_key;
  for (;;) {
    keys.flush();
    int key = keys.getch();
    if (key < 0) break;
    bool extended = false;
    if (key == 0 && keys.second_code()) {
      key = keys.take_key();
      extended = true;
    }
    // Scan codes skip this hook, as one could have the same number as a plain key the console
    // handles.
    if (!extended && keys.console_key && keys.console_key(key)) continue;
    const LineEditor::Outcome outcome = editor.key(key, extended);
    if (outcome == LineEditor::Outcome::ended) {
      end = AnswerEnd::ended;
      break;
    }
    show();
    if (outcome == LineEditor::Outcome::done) {
      editing = false;
      place(editor.columns(editor.text().size()));
      model.feed("\n");
      // Empty answers and immediate repeats are not added to the history.
      if (!editor.text().empty() && (history.empty() || history.back() != editor.text())) {
        history.push_back(editor.text());
      }
      answer = editor.text() + "\n";
      return AnswerEnd::answered;
    }
  }
  editing = false;
  return end;
}

void echo_typed(DosScreen& model, std::string& held, size_t& shown_already, int c) {
  // Skipped characters return before the line end test, so a newline counted in shown_already does
  // not feed the model.
  if (shown_already > 0) {
    --shown_already;
    return;
  }
  if (c == '\n' || (c >= 0x20 && c < 0x7F)) held.push_back(static_cast<char>(c));
  if (c != '\n') return;
  model.feed(held);
  held.clear();
}
