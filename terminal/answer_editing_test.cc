// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/answer_editing.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

// A screen with the cursor at row, column and, when below is not empty,
// that text on the row under it.
DosScreen screen_at(int row, int column, const std::string& below = "") {
  DosScreen model;
  if (!below.empty()) model.put_at(row + 1, 0, below, model.pen());
  model.move_cursor(row, column);
  return model;
}

TEST(AnswerRoom, TheFieldWhereTheScreenHasRoomAndNeverOverWhatItShows) {
  struct Case {
    const char* name;
    int row, column;
    std::string below;
    size_t field;
    size_t room;
  };
  // Rows are 80 columns wide. From column 70 the first row gives 79 - 70 = 9; one blank row below
  // adds 80, and the field then caps 89 at 40. A row with text, or the end of the screen, leaves
  // the 9.
  const Case cases[] = {
      {"no field: to the end of the row", 5, 10, "", 0, 69},
      {"a short field", 5, 10, "", 8, 8},
      {"a long field over a blank row below", 5, 70, "", 40, 40},
      {"a long field stops at a row that shows something", 5, 70, "NEXT QUESTION", 40, 9},
      {"never past the screen's last cell", DOS_ROWS - 1, 70, "", 40, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_room(screen_at(c.row, c.column, c.below), c.field), c.room) << c.name;
  }
}

TEST(AnswerField, TheSmallestFieldAskedForStands) {
  // A field of 0 means none was asked for yet, so it must not win as the smallest.
  EXPECT_EQ(answer_field_narrowed(0, 12), 12U);
  EXPECT_EQ(answer_field_narrowed(12, 4), 4U);
  EXPECT_EQ(answer_field_narrowed(4, 12), 4U);
}

// Plays a fixed list of keys through the hooks. The 0x100 mark lets second_code tell a scan code
// from a plain key of the same number, and take_key removes the mark again.
struct Script {
  explicit Script(std::deque<int> typed) : keys(std::move(typed)) {}
  std::deque<int> keys;  // a scan code with 0x100 added
  std::string answer;
  bool editing = false;
  std::vector<std::string> history;
  std::vector<int> taken_by_console;

  AnswerEnd run(DosScreen& model, size_t field, bool console_takes_ctrl_z = false) {
    AnswerKeys hooks{[] {},
                     [this] {
                       // Running out of keys looks like a console with no key to give, which ends
                       // the edit.
                       if (keys.empty()) return -1;
                       const int key = keys.front();
                       keys.pop_front();
                       return key;
                     },
                     [this] { return !keys.empty() && keys.front() >= 0x100; },
                     [this] {
                       const int key = keys.front() - 0x100;
                       keys.pop_front();
                       return key;
                     },
                     {}};
    // Left empty otherwise, so the other tests cover a console without this hook.
    if (console_takes_ctrl_z) {
      hooks.console_key = [this](int key) {
        if (key != 0x1A) return false;
        taken_by_console.push_back(key);
        return true;
      };
    }
    return edit_answer(model, field, history, editing, hooks, answer);
  }
};

std::string shown(const DosScreen& model, int row, int column, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) text += static_cast<char>(model.at(row, c).ch);
  return text;
}

TEST(EditAnswer, TypedKeysAreTheAnswerEchoedAtTheCursor) {
  DosScreen model = screen_at(3, 20);
  // The pair 0, 0x4B is the left arrow. It moves the cursor back before the 2, so the 7 goes in
  // between: 42 becomes 472.
  Script script({'4', '2', 0, 0x100 + 0x4B, '7', '\r'});
  EXPECT_EQ(script.run(model, 5), AnswerEnd::answered);
  EXPECT_EQ(script.answer, "472\n");
  EXPECT_EQ(shown(model, 3, 20, 4), "472 ");
  EXPECT_EQ(model.cursor_row(), 4);
  EXPECT_FALSE(script.editing);
  EXPECT_EQ(script.history, std::vector<std::string>{"472"});
}

TEST(EditAnswer, EndsWithoutAnAnswerWhenNoKeyComesOrInputEnds) {
  DosScreen model = screen_at(3, 20);
  // The 4 is typed but never confirmed, so the answer stays empty.
  Script none({'4'});
  EXPECT_EQ(none.run(model, 5), AnswerEnd::no_key);
  EXPECT_EQ(none.answer, "");
  Script ended({0x04});
  EXPECT_EQ(ended.run(model, 5), AnswerEnd::ended);
  EXPECT_FALSE(ended.editing);
}

TEST(EditAnswer, AKeyTheConsoleTakesNeverReachesTheAnswer) {
  DosScreen model = screen_at(3, 20);
  // Ctrl-Z arrives in the middle of the answer, and editing must carry on after it with the text
  // and cursor unchanged.
  Script script({'1', 0x1A, '2', '\r'});
  EXPECT_EQ(script.run(model, 5, true), AnswerEnd::answered);
  EXPECT_EQ(script.answer, "12\n");
  EXPECT_EQ(script.taken_by_console, std::vector<int>{0x1A});
}

}  // namespace
