// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs lists of keys through a LineEditor and compares the text and cursor they leave. chars and
// utf8 turn text into keys, operator+ joins them with the named keys, and typed plays the list
// into a new editor and returns "text|cursor". The cursor is a byte offset, so it can exceed the
// columns shown: "café.img" ends at 9 but takes 8 columns. typed ignores the outcome of each key,
// so the end of an answer has a test of its own.
struct Key {
  int code;
  bool extended;
};
// The flag is part of the key: 0x4B is Left when extended and the letter K when not.
constexpr Key LEFT{0x4B, true}, RIGHT{0x4D, true}, HOME{0x47, true}, END{0x4F, true},
    DEL{0x53, true}, UP{0x48, true}, DOWN{0x50, true}, F5{0x3F, true}, BACKSPACE{0x08, false},
    CTRL_U{0x15, false}, CTRL_W{0x17, false}, ESC{0x1B, false}, TAB{'\t', false};

std::string typed(std::vector<Key> keys, size_t field = 15,
                  const std::vector<std::string>* history = nullptr) {
  LineEditor editor(field, history);
  for (const Key& key : keys) editor.key(key.code, key.extended);
  return editor.text() + "|" + std::to_string(editor.cursor());
}

// For ASCII only: where char is signed, a byte of é would become a negative code, which the editor
// ignores. utf8 goes through unsigned char for that reason.
std::vector<Key> chars(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back({c, false});
  return keys;
}

std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LineEditor, EditingKeys) {
  struct Case {
    std::vector<Key> keys;
    std::string result;  // text | cursor
  };
  // Two Lefts in "one two" put the cursor at 5, so Ctrl-U removes "one t" and leaves "wo". Ctrl-W
  // passes the trailing blanks first, then the word, and keeps the blank before it. Code 0x01 is
  // Ctrl-A, which is why c lands in front of "ab".
  const Case cases[] = {
      {chars("3") + std::vector<Key>{LEFT} + chars("7f"), "7f3|2"},
      {chars("abc") + std::vector<Key>{HOME, DEL, END, BACKSPACE}, "b|1"},
      {chars("abc") + std::vector<Key>{LEFT, LEFT, RIGHT, BACKSPACE}, "ac|1"},
      {chars("one two") + std::vector<Key>{LEFT, LEFT, CTRL_U}, "wo|0"},
      {chars("one two  ") + std::vector<Key>{CTRL_W}, "one |4"},
      {chars("ab") + std::vector<Key>{ESC, TAB, F5, {0x01, false}} + chars("c"), "cab|1"},
      {std::vector<Key>{LEFT, BACKSPACE, DEL, CTRL_W} + chars("x"), "x|1"},
  };
  for (const Case& c : cases) EXPECT_EQ(typed(c.keys), c.result);
}

TEST(LineEditor, TheFieldLengthIsTheMost) {
  EXPECT_EQ(typed(chars("0123456789abc"), 9), "012345678|9");
  // Eight characters leave room for one: x goes in at the front, and y is refused rather than
  // pushing the 8 out.
  EXPECT_EQ(typed(chars("12345678") + std::vector<Key>{HOME} + chars("xy"), 9), "x12345678|1");
}

// The bytes of UTF-8 text as the key decoder gives them, one key each.
std::vector<Key> utf8(const std::string& text) {
  std::vector<Key> keys;
  for (unsigned char c : text) keys.push_back({c, false});
  return keys;
}

TEST(LineEditor, CharactersBeyondAsciiAreTakenWhole) {
  struct Case {
    std::vector<Key> keys;
    size_t field;
    std::string result;  // text | cursor (bytes)
    size_t columns;      // what the text takes on the screen
  };
  // Left steps over both bytes of é, from 3 to 1. In the field of 4, é would need 5 bytes, so its
  // lead byte is refused, and its second byte is then dropped as a stray.
  const Case cases[] = {
      {utf8("café.img"), 15, "café.img|9", 8},
      {utf8("café") + std::vector<Key>{BACKSPACE}, 15, "caf|3", 3},
      {utf8("aé") + std::vector<Key>{LEFT} + utf8("x"), 15, "axé|2", 3},
      {utf8("aé") + std::vector<Key>{HOME, RIGHT, DEL}, 15, "a|1", 1},
      {utf8("abcé"), 4, "abc|3", 3},             // no room for its two bytes: left out whole
      {utf8("\xA9") + utf8("a"), 15, "a|1", 1},  // a stray continuation byte is nothing
  };
  for (const Case& c : cases) {
    LineEditor editor(c.field, nullptr);
    for (const Key& key : c.keys) editor.key(key.code, key.extended);
    EXPECT_EQ(editor.text() + "|" + std::to_string(editor.cursor()), c.result);
    EXPECT_EQ(editor.columns(editor.text().size()), c.columns) << c.result;
  }
}

TEST(LineEditor, EnterEndsAndCtrlDEndsInputOnlyWhenEmpty) {
  LineEditor editor(15, nullptr);
  EXPECT_EQ(editor.key('a', false), LineEditor::Outcome::editing);
  // The cursor stands after the a, so there is nothing to delete and the text is not empty: the
  // key does nothing.
  EXPECT_EQ(editor.key(0x04, false), LineEditor::Outcome::editing);
  EXPECT_EQ(editor.key('\r', false), LineEditor::Outcome::done);
  LineEditor empty(15, nullptr);
  EXPECT_EQ(empty.key(0x04, false), LineEditor::Outcome::ended);
}

TEST(LineEditor, UpAndDownRecallEarlierAnswers) {
  const std::vector<std::string> history = {"100", "37f"};
  EXPECT_EQ(typed(std::vector<Key>{UP}, 15, &history), "37f|3");
  // The third Up finds the oldest entry already shown and stays there.
  EXPECT_EQ(typed(std::vector<Key>{UP, UP, UP}, 15, &history), "100|3");
  // The first Up saves the draft, and the second Down, past the newest entry, brings it back.
  EXPECT_EQ(typed(chars("draft") + std::vector<Key>{UP, UP, DOWN, DOWN}, 15, &history), "draft|5");
  EXPECT_EQ(typed(std::vector<Key>{UP}, 2, &history), "37|2") << "cut to the field";
}

}  // namespace
