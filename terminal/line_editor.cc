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

// UTF-8: a byte that continues a character, and the bytes a lead byte begins.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
size_t sequence_length(int lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return lead >= 0xC0 ? 2 : 1;
}

}  // namespace

LineEditor::LineEditor(size_t field, const std::vector<std::string>* history)
    : field_(field), history_(history), recalled_(history ? history->size() : 0) {}

void LineEditor::insert(char c) {
  if (text_.size() >= field_) return;
  text_.insert(cursor_++, 1, c);
}

// A character typed as UTF-8 (a name in the technician's language) is taken
// whole, byte by byte as the terminal sends it; one that no longer fits is
// left out whole, never cut into bytes of nothing.
void LineEditor::insert_byte(int byte) {
  const char c = static_cast<char>(byte);
  if (continues(c)) {
    if (pending_ == 0) return;
    --pending_;
    text_.insert(cursor_++, 1, c);
    return;
  }
  const size_t length = sequence_length(byte);
  pending_ = 0;
  if (text_.size() + length > field_) return;
  text_.insert(cursor_++, 1, c);
  pending_ = length - 1;
}

size_t LineEditor::columns(size_t bytes) const {
  size_t n = 0;
  for (size_t i = 0; i < bytes && i < text_.size(); ++i) n += !continues(text_[i]);
  return n;
}

size_t LineEditor::character_before(size_t at) const {
  if (at == 0) return 0;
  --at;
  while (at > 0 && continues(text_[at])) --at;
  return at;
}

size_t LineEditor::character_after(size_t at) const {
  if (at >= text_.size()) return text_.size();
  ++at;
  while (at < text_.size() && continues(text_[at])) ++at;
  return at;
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
  if (text_.size() > field_) {
    text_.resize(field_);
    // Never half a character at the cut.
    const size_t last = character_before(text_.size());
    if (last + sequence_length(static_cast<unsigned char>(text_[last])) > text_.size()) {
      text_.resize(last);
    }
  }
  cursor_ = text_.size();
}

LineEditor::Outcome LineEditor::key(int code, bool extended) {
  if (extended || code < 0x80) pending_ = 0;
  if (extended) {
    switch (code) {
      case SCAN_LEFT:
        cursor_ = character_before(cursor_);
        break;
      case SCAN_RIGHT:
        cursor_ = character_after(cursor_);
        break;
      case SCAN_HOME:
        cursor_ = 0;
        break;
      case SCAN_END:
        cursor_ = text_.size();
        break;
      case SCAN_DELETE:
        if (cursor_ < text_.size()) erase(cursor_, character_after(cursor_));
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
      if (cursor_ > 0) erase(character_before(cursor_), cursor_);
      break;
    case CTRL_D:
      // As a terminal has it: at the start of an empty answer, end of input.
      if (text_.empty()) return Outcome::ended;
      if (cursor_ < text_.size()) erase(cursor_, character_after(cursor_));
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
      if (code >= 0x80 && code <= 0xF7) insert_byte(code);
      break;  // other control codes never enter the answer
  }
  return Outcome::editing;
}
