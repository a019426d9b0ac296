// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/line_editor.h"

#include "terminal/key_decoder.h"

namespace {

constexpr int CTRL_A = 0x01;
constexpr int CTRL_D = 0x04;
constexpr int CTRL_E = 0x05;
constexpr int BACKSPACE = 0x08;  // the decoder's Backspace, whichever byte the terminal sends
constexpr int CTRL_U = 0x15;
constexpr int CTRL_W = 0x17;

}  // namespace

LineEditor::LineEditor(size_t field, const std::vector<std::string>* history)
    : field_(field), history_(history), recalled_(history ? history->size() : 0) {}

void LineEditor::insert(char c) {
  if (text_.size() >= field_) return;
  text_.insert(cursor_++, 1, c);
}

void LineEditor::erase(size_t from, size_t to) {
  text_.erase(from, to - from);
  cursor_ = from;
}

void LineEditor::recall(size_t index) {
  if (!history_ || index > history_->size() || index == recalled_) return;
  if (recalled_ == history_->size()) draft_ = text_;
  recalled_ = index;
  text_ = index == history_->size() ? draft_ : (*history_)[index];
  if (text_.size() > field_) text_.resize(field_);
  cursor_ = text_.size();
}

LineEditor::Outcome LineEditor::key(int code, bool extended) {
  if (extended) {
    switch (code) {
      case SCAN_LEFT:
        if (cursor_ > 0) --cursor_;
        break;
      case SCAN_RIGHT:
        if (cursor_ < text_.size()) ++cursor_;
        break;
      case SCAN_HOME:
        cursor_ = 0;
        break;
      case SCAN_END:
        cursor_ = text_.size();
        break;
      case SCAN_DELETE:
        if (cursor_ < text_.size()) erase(cursor_, cursor_ + 1);
        break;
      case SCAN_UP:
        if (recalled_ > 0) recall(recalled_ - 1);
        break;
      case SCAN_DOWN:
        recall(recalled_ + 1);
        break;
      default:
        break;  // function keys and the rest mean nothing in an answer
    }
    return Outcome::editing;
  }
  switch (code) {
    case '\r':
    case '\n':
      return Outcome::done;
    case BACKSPACE:
      if (cursor_ > 0) erase(cursor_ - 1, cursor_);
      break;
    case CTRL_D:
      // As a terminal has it: at the start of an empty answer, end of input.
      if (text_.empty()) return Outcome::ended;
      if (cursor_ < text_.size()) erase(cursor_, cursor_ + 1);
      break;
    case CTRL_A:
      cursor_ = 0;
      break;
    case CTRL_E:
      cursor_ = text_.size();
      break;
    case CTRL_U:
      erase(0, cursor_);
      break;
    case CTRL_W: {
      size_t from = cursor_;
      while (from > 0 && text_[from - 1] == ' ') --from;
      while (from > 0 && text_[from - 1] != ' ') --from;
      erase(from, cursor_);
      break;
    }
    default:
      if (code >= 0x20 && code < 0x7F) insert(static_cast<char>(code));
      break;  // other control codes never enter the answer
  }
  return Outcome::editing;
}
