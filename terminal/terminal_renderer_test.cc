// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_renderer.h"

#include <gtest/gtest.h>

#include <string>

// libtinfo's current entry, declared as terminal_renderer.cc declares its lookups.
extern "C" {
struct term;
term* set_curterm(term* terminal);
}

namespace {

TerminalCapabilities xterm() {
  TerminalCapabilities caps;
  std::string why;
  EXPECT_TRUE(terminal_capabilities_load("xterm", -1, caps, why)) << why;
  return caps;
}

Frame frame_of(const DosScreen& screen) {
  Frame frame;
  for (int r = 0; r < DOS_ROWS; ++r) frame.rows.push_back(screen.row(r));
  frame.cursor_row = screen.cursor_row();
  frame.cursor_column = screen.cursor_column();
  frame.cursor_visible = screen.cursor_visible();
  return frame;
}

constexpr const char* SGR0 = "\x1b(B\x1b[m";

TEST(TerminalRenderer, FirstDrawIsWholeThenOnlyTheDifference) {
  TerminalRenderer renderer(xterm());
  DosScreen screen;
  screen.feed("\x1b[>5h\x1b[2;3Hab");
  EXPECT_EQ(renderer.draw(frame_of(screen)),
            std::string("\x1b[?25l") + SGR0 + "\x1b[H\x1b[2J\x1b[2;3Hab");
  EXPECT_EQ(renderer.draw(frame_of(screen)), "") << "nothing changed, nothing sent";
  screen.feed("\x1b[2;4Hx\x1b[10;1Hy");
  EXPECT_EQ(renderer.draw(frame_of(screen)), "\x1b[2;4Hx\x1b[10;1Hy");
  // Drawn anew, the cursor is hidden again too: a stop showed it behind our back.
  renderer.invalidate();
  EXPECT_EQ(renderer.draw(frame_of(screen)),
            std::string("\x1b[?25l") + SGR0 + "\x1b[H\x1b[2J\x1b[2;3Hax\x1b[10;1Hy");
}

TEST(TerminalRenderer, ABarMovingDownCostsTwoItemsAndNoMore) {
  TerminalRenderer renderer(xterm());
  DosScreen screen;
  screen.feed(
      "\x1b[>5h\x1b[3;1H\x1b[7m 1) Load data from FILE  \x1b[0m\x1b[4;1H 2) Adjust  VSR  setting ");
  renderer.draw(frame_of(screen));
  screen.feed("\x1b[3;1H 1) Load data from FILE  \x1b[4;1H\x1b[7m 2) Adjust  VSR  setting \x1b[0m");
  const std::string step = renderer.draw(frame_of(screen));
  // The old item in normal video, then down a row for the new one in reverse.
  EXPECT_EQ(step, "\x1b[3;1H 1) Load data from FILE  \r\n\x1b[7m 2) Adjust  VSR  setting ");
  EXPECT_LE(step.size(), 80u);
}

TEST(TerminalRenderer, CursorFollowsTheModelAndItsVisibility) {
  TerminalRenderer renderer(xterm());
  DosScreen screen;
  screen.feed("prompt > ");
  renderer.draw(frame_of(screen));
  screen.feed("\x1b[>5h");
  EXPECT_EQ(renderer.draw(frame_of(screen)), "\x1b[?25l");
  screen.feed("\x1b[>5l\x1b[5;10H");
  EXPECT_EQ(renderer.draw(frame_of(screen)), "\x1b[5;10H\x1b[?12l\x1b[?25h");
}

TEST(TerminalRenderer, AMissingBlinkIsShownBold) {
  TerminalCapabilities caps = xterm();
  caps.blink.clear();
  TerminalRenderer renderer(caps);
  DosScreen screen;
  screen.feed("\x1b[5mH");
  EXPECT_NE(renderer.draw(frame_of(screen)).find("\x1b[1mH"), std::string::npos);
}

TEST(TerminalRenderer, TheLastCellStaysBlankWhereWritingItWouldScroll) {
  TerminalCapabilities caps = xterm();
  caps.wrap_deferred = false;
  TerminalRenderer renderer(caps);
  DosScreen screen;
  Frame frame = frame_of(screen);
  frame.rows[24][78].ch = U'Y';
  frame.rows[24][79].ch = U'Z';
  const std::string out = renderer.draw(frame);
  EXPECT_NE(out.find("Y"), std::string::npos);
  EXPECT_EQ(out.find("Z"), std::string::npos);
}

TEST(TerminalRenderer, ATerminalThatCannotAddressGetsPlainText) {
  TerminalCapabilities caps;
  std::string why;
  ASSERT_TRUE(terminal_capabilities_load("dumb", -1, caps, why));
  TerminalRenderer renderer(caps);
  EXPECT_FALSE(renderer.addressable());
  DosScreen screen;
  screen.feed("\x1b[2Jtitle\x1b[3;5H\x1b[7m item \x1b[0m other");
  // The cursor ends the last row: the text stops there, open for an echo,
  // and the next screen begins on a line of its own.
  EXPECT_EQ(renderer.draw(frame_of(screen)), "title\r\n\r\n    >item <other");
  EXPECT_EQ(renderer.draw(frame_of(screen)), "");
  screen.feed("\x1b[1;1HT");
  EXPECT_EQ(renderer.draw(frame_of(screen)).substr(0, 9), "\r\nTitle\r\n");
  EXPECT_EQ(renderer.enter(), "");
}

TEST(TerminalRenderer, APlainRunWithoutABlankBeforeItIsNotMarked) {
  // "Hit any key" blinks from column 1: a '<' after it would only eat the
  // blank before its " > ".
  TerminalCapabilities caps;
  std::string why;
  ASSERT_TRUE(terminal_capabilities_load("dumb", -1, caps, why));
  TerminalRenderer renderer(caps);
  DosScreen screen;
  screen.feed("\x1b[5;46mHit any key\x1b[m > ");
  EXPECT_EQ(renderer.draw(frame_of(screen)), "Hit any key > ");
}

TEST(TerminalRenderer, AnUnknownTypeIsSaidInOneLine) {
  TerminalCapabilities caps;
  std::string why;
  EXPECT_FALSE(terminal_capabilities_load("no-such-terminal", -1, caps, why));
  EXPECT_EQ(why, "the terminal type 'no-such-terminal' is not in the terminfo database");
}

// What a load needs is copied out: the terminfo entry it read is not left
// behind as the current one, so that loading again (each test, each
// terminal) does not pile entries up.
TEST(TerminalRenderer, ALoadLeavesTheCurrentTerminfoEntryAsItWas) {
  term* const before = set_curterm(nullptr);
  set_curterm(before);
  TerminalCapabilities caps = xterm();
  EXPECT_FALSE(caps.cup.empty());
  EXPECT_EQ(set_curterm(before), before);
}

}  // namespace
