// SPDX-License-Identifier: GPL-2.0-or-later
// One typed answer edited with the program's own line editor and echoed into
// the DOS screen model at its cursor, as the DOS console echoed a typed line.
// The same on every console that draws the screens itself; the console
// gives the keys and the drawing.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "terminal/dos_screen.h"

// The next answer's field when a screen asks for characters: the smallest
// asked for stands (a screen may ask for less than its line buffer holds).
size_t answer_field_narrowed(size_t field, size_t characters);

// The characters an answer may take from the model's cursor: the field asked
// for (0: to the end of the row), where the screen has room. A longer field
// goes on over the rows below only while they are blank: an answer never
// wipes what the screen shows (the next question's row), nor passes the
// screen's last cell.
size_t answer_room(const DosScreen& model, size_t field);

struct AnswerKeys {
  std::function<void()> flush;           // draws the model before each key
  std::function<int()> getch;            // the next key; -1: none came
  std::function<bool()> second_code;     // the next key is the scan code of a two-code key
  std::function<int()> take_key;         // takes that scan code
  std::function<bool(int)> console_key;  // a plain key the console acts on itself (may be empty)
};

enum class AnswerEnd { answered, no_key, ended };

// Edits one answer of at most field characters (history: earlier answers of
// fields this long). The answer, with its line end, in answer. editing is
// true while the editor has the cursor.
AnswerEnd edit_answer(DosScreen& model, size_t field, std::vector<std::string>& history,
                      bool& editing, const AnswerKeys& keys, std::string& answer);

// One character of a line typed in the terminal's own line editing or read
// from a pipe: the model takes the line whole at its end (a terminal has
// shown it meanwhile, a pipe never does), so the next screen holds the
// answer and its line end. held is the line so far; the first shown_already
// characters are on the model already and are skipped.
void echo_typed(DosScreen& model, std::string& held, size_t& shown_already, int c);
