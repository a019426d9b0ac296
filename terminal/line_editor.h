// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own editor for a typed answer on a terminal: the keys as the
// key decoder gives them (a cursor key is 0x00 and its scan code), the text
// and the cursor's place in it. Drawing is the console's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class LineEditor {
 public:
  enum class Outcome { editing, done, ended };

  // field: the most characters the answer may have. history: earlier
  // answers, oldest first, recalled with Up and Down (may be null).
  LineEditor(size_t field, const std::vector<std::string>* history);

  // One key: code, and for a two-code key its scan code (extended).
  Outcome key(int code, bool extended);
  // The text as typed (UTF-8), and the cursor's byte offset in it.
  const std::string& text() const { return text_; }
  size_t cursor() const { return cursor_; }
  // The columns the first bytes of the text take: one a character.
  size_t columns(size_t bytes) const;

 private:
  void insert(char c);
  void insert_byte(int byte);
  size_t character_before(size_t at) const;
  size_t character_after(size_t at) const;
  void erase(size_t from, size_t to);
  void recall(size_t index);

  size_t field_;
  const std::vector<std::string>* history_;
  size_t recalled_;    // the history entry shown; history size: the draft
  std::string draft_;  // what was typed before Up was pressed
  std::string text_;
  size_t cursor_ = 0;
  size_t pending_ = 0;  // bytes still to come of the character typed last
};
