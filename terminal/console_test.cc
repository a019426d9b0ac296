// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/script_console.h"

namespace {

// Drives the console's free functions over a scripted backend to pin down when buffered output is
// flushed and when a read throws InputEnded. The destructor uninstalls the backend before the
// member is destroyed, so the global pointer is not left on a dead object.
class ConsoleTest : public ::testing::Test {
 protected:
  ConsoleTest() { console_install(&console_); }
  ~ConsoleTest() override { console_install(nullptr); }
  ScriptConsole console_;
};

TEST_F(ConsoleTest, OutputIsFlushedBeforeTheProgramBlocks) {
  console_write("prompt");
  EXPECT_EQ(console_.output(), "");
  EXPECT_THROW(console_getch(), InputEnded);  // would block: nothing waiting
  EXPECT_EQ(console_.output(), "prompt");
  console_write(" line");
  EXPECT_THROW(console_line_getc(), InputEnded);
  EXPECT_EQ(console_.output(), "prompt line");
  console_write(" timed");
  // Unlike the reads above, a timed wait does not throw at end of input.
  console_wait_key_until(console_now_seconds() + 1);
  EXPECT_EQ(console_.output(), "prompt line timed");
}

// The length 2 is needed because the text starts with a NUL, where a C string would end.
TEST_F(ConsoleTest, OutputWaitsWhileKeysAreAlreadyThere) {
  // An IBM key is two codes: both redraws go out in one write.
  console_.feed(std::string("\x00H", 2));
  console_write("bar 1");
  EXPECT_EQ(console_getch(), 0);
  console_write(" bar 2");
  EXPECT_EQ(console_getch(), 'H');
  EXPECT_EQ(console_.flushes(), 0);
  console_write(" bar 3");
  EXPECT_THROW(console_getch(), InputEnded);
  EXPECT_EQ(console_.flushes(), 1);
  EXPECT_EQ(console_.output(), "bar 1 bar 2 bar 3");
}

TEST_F(ConsoleTest, PollingShowsWhatWasDrawnBetweenPolls) {
  console_.feed("k");
  console_write("reading 1");
  EXPECT_TRUE(console_kbhit());
  EXPECT_EQ(console_.output(), "") << "a key is waiting: the loop ends, nothing blocks";
  EXPECT_EQ(console_getch(), 'k');
  console_write(" reading 2");
  // The flush comes before the check for ended input, so the text shows although the call throws.
  EXPECT_THROW(console_kbhit(), InputEnded);
  EXPECT_EQ(console_.output(), "reading 1 reading 2");
}

TEST_F(ConsoleTest, FormattedOutputIsNeverCut) {
  const std::string long_text(2000, 'x');
  // Makes 2008 characters, past console_printf's 512-byte buffer, so the text is formatted a
  // second time from the copied argument list.
  console_printf("%s|%4x|%d", long_text.c_str(), 255, -7);
  console_flush();
  EXPECT_EQ(console_.output(), long_text + "|  ff|-7");
}

}  // namespace
