// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "tests/support/script_console.h"

namespace {

// A scripted console installed for one test; output() is what was written.
class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() { console_install(&console_); }
  ~ScreenTest() override { console_install(nullptr); }

  std::string output() { return console_.take_output(); }

  ScriptConsole console_;
};

TEST_F(ScreenTest, FixedSequencesAreTheExactBytes) {
  struct Case {
    void (*operation)();
    const char* bytes;
  };
  const Case cases[] = {
      {clear_screen, "\x1b[2J"}, {attr_reset, "\x1b[0m"},   {attr_reverse, "\x1b[7m"},
      {cursor_hide, "\x1b[>5h"}, {cursor_show, "\x1b[>5l"},
  };
  for (const auto& c : cases) {
    c.operation();
    EXPECT_EQ(output(), c.bytes);
  }
}

TEST_F(ScreenTest, GotoWritesRowBeforeColumn) {
  struct Case {
    int16_t column, row;
    const char* bytes;
  };
  const Case cases[] = {
      {1, 1, "\x1b[1;1H"},   {2, 22, "\x1b[22;2H"}, {70, 12, "\x1b[12;70H"},
      {41, 3, "\x1b[3;41H"}, {30, 7, "\x1b[7;30H"}, {99, 99, "\x1b[99;99H"},
  };
  for (const auto& c : cases) {
    goto_xy(c.column, c.row);
    EXPECT_EQ(output(), c.bytes) << "column " << c.column << " row " << c.row;
  }
}

TEST_F(ScreenTest, DecimalHasNoLeadingZeroAndNoSign) {
  const std::pair<int16_t, const char*> cases[] = {{0, "0"}, {7, "7"}, {10, "10"}, {99, "99"}};
  for (const auto& [value, bytes] : cases) {
    put_decimal(value);
    EXPECT_EQ(output(), bytes);
  }
}

TEST_F(ScreenTest, PaddedWritesExactlyTheWidth) {
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  struct Case {
    std::string text;
    int16_t width;
    std::string bytes;
  };
  const Case cases[] = {
      {"ab", 5, "ab   "},
      {thirty, 25, thirty.substr(0, 25)},
      {"", 25, std::string(25, ' ')},
      {"abc", 3, "abc"},
      {"abc", 0, ""},
      {"title", 79, "title" + std::string(74, ' ')},
  };
  for (const auto& c : cases) {
    put_padded(c.text.c_str(), c.width);
    EXPECT_EQ(output(), c.bytes) << "'" << c.text << "' width " << c.width;
  }
}

TEST_F(ScreenTest, HighlightIsUnderlineOrBlinkAsSet) {
  const std::pair<Highlight, const char*> cases[] = {{Highlight::underline, "\x1b[4m"},
                                                     {Highlight::blink, "\x1b[5m"}};
  for (const auto& [style, bytes] : cases) {
    screen_highlight_use(style);
    attr_highlight();
    EXPECT_EQ(output(), bytes);
  }
  screen_highlight_use(Highlight::blink);
}

// Each script is read with read_key until it is used up.
TEST_F(ScreenTest, ReadKeyFoldsBothPcTypesCursorCodes) {
  struct Case {
    std::string script;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"H", {KEY_UP}},
      {"P", {KEY_DOWN}},
      {"K", {KEY_LEFT}},
      {"M", {KEY_RIGHT}},
      {"hpkm", {'h', 'p', 'k', 'm'}},
      {"\x0b\x0a\x08\x0c", {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}},
      {"\x7f", {KEY_LEFT}},  // Backspace
      {std::string("\x00H", 2), {0, KEY_UP}},
      {"\xe0P", {0xE0, KEY_DOWN}},
      {"\x01\x02\x03\x04", {1, 2, 3, 4}},  // Ctrl-A to Ctrl-D pass unchanged
      {"\r\x1b", {0x0D, 0x1B}},
      {"\x1b", {0x1B}},
      // A terminal's cursor keys arrive as the IBM PC's two codes.
      {"\x1b[A\x1b[B\x1b[D\x1b[C", {0, KEY_UP, 0, KEY_DOWN, 0, KEY_LEFT, 0, KEY_RIGHT}},
      {"\x1bOA\x1bOD", {0, KEY_UP, 0, KEY_LEFT}},
      {"\x1b[5~\x1b[6~\x1b[21~", {0, 0x49, 0, 0x51, 0, 0x44}},
      {"g7 ", {'g', '7', ' '}},
  };
  for (const auto& c : cases) {
    console_.feed(c.script);
    std::vector<int> keys;
    while (console_.kbhit()) keys.push_back(read_key());
    EXPECT_EQ(keys, c.keys) << "script of " << c.script.size() << " bytes";
  }
}

TEST_F(ScreenTest, ReadKeyAtEndOfInputEndsTheProgram) { EXPECT_THROW(read_key(), InputEnded); }

TEST_F(ScreenTest, WaitAnyKeyPromptsAndReturnsTheRawCode) {
  struct Case {
    std::string script;
    int first;
    int next;  // what read_key gets afterwards, -1 for nothing left
  };
  const Case cases[] = {
      {"g", 0x67, -1},
      {"H", 0x48, -1},  // unmapped
      {"\r", 0x0D, -1},
      {"\x1b[A", 0x00, KEY_UP},  // the scan code stays for the next read
      {std::string("\x00P", 2), 0x00, KEY_DOWN},
  };
  for (const auto& c : cases) {
    console_.feed(c.script);
    EXPECT_EQ(wait_any_key(), c.first);
    EXPECT_EQ(output(), "\x1b[5;46mHit any key\x1b[m > ");
    if (c.next >= 0) {
      EXPECT_EQ(read_key(), c.next);
    }
    EXPECT_FALSE(console_.kbhit());
  }
}

TEST_F(ScreenTest, WaitAnyKeyShowsThePromptBeforeItWaits) {
  const int flushes = console_.flushes();
  EXPECT_THROW(wait_any_key(), InputEnded);
  EXPECT_EQ(console_.flushes(), flushes + 1);
  EXPECT_EQ(console_.output(), "\x1b[5;46mHit any key\x1b[m > ");
}

// The buffer is larger than the size passed, so a store past it shows.
TEST_F(ScreenTest, InputLineStoresTheLineWithItsNewlineAndNeverPastTheBuffer) {
  struct Case {
    std::string script;
    size_t size;
    std::string stored;  // the bytes written into the buffer
    int nonempty;
  };
  const Case cases[] = {
      {"\n", 10, "\n", 0},
      {"a\n", 10, "a\n", 1},
      {"1a2\n", 10, "1a2\n", 1},
      {"123456789\n", 10, "123456789\n", 1},  // exactly fills the buffer
      {"0123456789abcdef\n", 10, "012345678\n", 1},
      {"file_name_too_long.bin\n", 16, "file_name_too_l\n", 1},
      {std::string(5000, 'x') + "\n", 16, std::string(15, 'x') + "\n", 1},
  };
  for (const auto& c : cases) {
    for (bool nonempty : {false, true}) {
      console_.feed(c.script + "next\n");
      char buffer[64];
      std::memset(buffer, '#', sizeof buffer);
      int result = -1;
      if (nonempty) {
        result = input_line_nonempty(buffer, c.size);
      } else {
        input_line(buffer, c.size);
      }
      const std::string kept(buffer, c.stored.size());
      EXPECT_EQ(kept, c.stored);
      // Nothing after the newline: no terminator, nothing past the buffer.
      for (size_t i = c.stored.size(); i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
      if (nonempty) {
        EXPECT_EQ(result, c.nonempty);
      }
      // The whole line was consumed: the next read starts on the next line.
      char next[10];
      input_line(next);
      EXPECT_EQ(std::string(next, 5), "next\n");
      EXPECT_EQ(console_.unread(), 0u);
    }
  }
}

TEST_F(ScreenTest, InputLineTakesTheSameStreamAsKeys) {
  console_.feed("x12\ny");
  EXPECT_EQ(read_key(), 'x');
  char buffer[10];
  input_line(buffer);
  EXPECT_EQ(std::string(buffer, 3), "12\n");
  EXPECT_EQ(read_key(), 'y');
}

// A typed answer is the first character of its line; the rest of the line,
// however long, is dropped, as is the whole line a RETURN wait reads.
TEST_F(ScreenTest, TypedAnswersTakeTheFirstCharacterOfAWholeLine) {
  console_.feed("\nyes\n" + std::string(300, 'n') + "\nanything at all\nz");
  EXPECT_EQ(read_answer(), '\n');
  EXPECT_EQ(read_answer(), 'y');
  EXPECT_EQ(read_answer(), 'n');
  wait_return();
  EXPECT_EQ(read_key(), 'z');
}

TEST_F(ScreenTest, InputLineAtEndOfInputEndsTheProgram) {
  char buffer[10];
  console_.feed("ab");
  EXPECT_THROW(input_line(buffer), InputEnded);
  EXPECT_THROW(input_line_nonempty(buffer), InputEnded);
}

// A screen that polls for a key must not spin once input has ended.
TEST_F(ScreenTest, PollingAtEndOfInputEndsTheProgram) {
  console_.feed("k");
  EXPECT_TRUE(console_kbhit());
  EXPECT_EQ(read_key(), 'k');
  int polls = 0;
  auto poll_for_a_key = [&polls] {
    while (!console_kbhit()) ++polls;
  };
  EXPECT_THROW(poll_for_a_key(), InputEnded);
  EXPECT_EQ(polls, 0);
}

TEST_F(ScreenTest, TimedWaitAtEndOfInputRunsToItsDeadline) {
  const int64_t start = console_now_seconds();
  EXPECT_FALSE(console_wait_key_until(start + 10));
  EXPECT_EQ(console_now_seconds(), start + 10);
}

}  // namespace
