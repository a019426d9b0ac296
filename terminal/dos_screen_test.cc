// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/dos_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds console bytes to a fresh DosScreen in each test and reads back the cells, cursor and bells
// they leave. Escape sequences count rows and columns from 1 and the accessors from 0, so
// ESC[6;25H means row 5, column 24. Rows are compared through text_of, which cuts trailing blanks:
// on a blank row the search gives npos, npos + 1 is 0, and the result is "". It narrows each cell
// to a char, so it suits ASCII rows only.
std::string text_of(const DosScreen& screen, int row) {
  std::string text;
  for (const Cell& cell : screen.row(row)) text.push_back(static_cast<char>(cell.ch));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(DosScreen, ClearAlsoHomesTheCursor) {
  DosScreen screen;
  // The H ends the cursor sequence, so the text written at row 5 is "old text".
  screen.feed("\x1b[6;25Hold text\x1b[2Jnew");
  EXPECT_EQ(text_of(screen, 0), "new");
  EXPECT_EQ(text_of(screen, 5), "");
  EXPECT_EQ(screen.cursor_row(), 0);
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST(DosScreen, WritingColumn80WrapsAtOnce) {
  DosScreen screen;
  // Starts at row 2, column 78: a and b fill the last two cells, c and d land in columns 0 and 1
  // below.
  screen.feed("\x1b[3;79Habcd");
  EXPECT_EQ(text_of(screen, 2), std::string(78, ' ') + "ab");
  EXPECT_EQ(text_of(screen, 3), "cd");
  screen.feed("\x1b[5;1H" + std::string(80, 'x'));
  EXPECT_EQ(screen.cursor_row(), 5) << "the 80th character sends the cursor to the next row";
  EXPECT_EQ(screen.cursor_column(), 0);
}

TEST(DosScreen, TheLastRowScrolls) {
  DosScreen screen;
  // The expected "next" has no leading blanks, so the line feed must also return the cursor to
  // column 0.
  screen.feed("top\x1b[25;1Hbottom\nnext");
  EXPECT_EQ(text_of(screen, 0), "") << "the top row scrolled away";
  EXPECT_EQ(text_of(screen, 23), "bottom");
  EXPECT_EQ(text_of(screen, 24), "next");
  // A character in the very last cell scrolls too, as the DOS console does.
  screen.feed("\x1b[25;80HZ");
  // "next", 75 blanks and Z make the full 80 columns, one row up after the scroll.
  EXPECT_EQ(text_of(screen, 23), "next" + std::string(75, ' ') + "Z");
  EXPECT_EQ(screen.cursor_row(), 24);
}

TEST(DosScreen, AttributesAddUntilReset) {
  DosScreen screen;
  screen.feed("\x1b[7ma\x1b[4mb\x1b[5;46mc\x1b[0md\x1b[7me\x1b[mf");
  const uint8_t expected[] = {ATTR_REVERSE,
                              ATTR_REVERSE | ATTR_UNDERLINE,
                              ATTR_REVERSE | ATTR_UNDERLINE | ATTR_BLINK,
                              0,
                              ATTR_REVERSE,
                              0};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(screen.at(0, c).attr, expected[c]) << "column " << c;
  EXPECT_EQ(screen.at(0, 2).bg, 7) << "cyan background (46), kept as colour 6 + 1";
  EXPECT_EQ(screen.at(0, 3).bg, 0);
}

TEST(DosScreen, SequencesSplitAcrossWritesAreWhole) {
  // goto_xy writes ESC[, the row, ';', the column and 'H' as separate pieces.
  DosScreen screen;
  for (const char* piece : {"\x1b", "[", "1", "2", ";", "4", "1", "H", "x", "\x1b[>", "5", "h"}) {
    screen.feed(piece);
  }
  EXPECT_EQ(screen.at(11, 40).ch, U'x');
  EXPECT_FALSE(screen.cursor_visible());
  screen.feed("\x1b[>5l");
  EXPECT_TRUE(screen.cursor_visible());
}

TEST(DosScreen, ControlsMoveTheCursorAndShowNothing) {
  DosScreen screen;
  // c overwrites b after the backspace, d overwrites a after the return, and the tab goes from
  // column 1 to column 8.
  screen.feed("ab\bc\rd\te\x01\a");
  EXPECT_EQ(text_of(screen, 0), "dc      e");
  EXPECT_EQ(screen.take_bells(), 1);
  EXPECT_EQ(screen.take_bells(), 0);
}

}  // namespace
