// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/input_frequency_watch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/text.h"

namespace {

// The tests drive the watch with scripted keys against a simulated monitor and look for exact
// cursor-addressed text on the captured screen. Each g or G buys one pass of an fH and an fV
// reading, and the first reading of each is the reference, which is not tallied. Most tests call
// the watch in process through ScreenSession; the last two reach it through the full menu of the
// built program.
const std::string KEY_PROMPT = "\x1b[5;46mHit any key\x1b[m > ";

// The first entry of each list is the reference and the next ones serve the passes in order. The
// tests rely on the last entry being repeated once a list runs out, so {4000} is a steady input
// for any number of passes.
SimState counts(std::vector<uint16_t> fh, std::vector<uint16_t> fv) {
  SimState state = sim_factory_default();
  state.fh_count = std::move(fh);
  state.fv_count = std::move(fv);
  return state;
}

// A count equal to its reference has distance 0 and lands on row 12, the middle of rows 1 to 23.
// The fH text starts at column 1 and the fV text at column 40.
TEST(InputFrequencyWatch, SteadyInputIsTalliedOnRow12InBothColumns) {
  ScreenSession session(counts({4000}, {16667}));
  EXPECT_TRUE(session.run("gggx", input_frequency_watch));
  const std::string& screen = session.screen();
  // The screen must be cleared before the first row is drawn, or the clear would wipe the tallies.
  EXPECT_LT(screen.find("\x1b[2J"), screen.find("FH:"));
  for (const char* line : {"\x1b[12;1HFH:4000 count:   1", "\x1b[12;1HFH:4000 count:   2",
                           "\x1b[12;1HFH:4000 count:   3", "\x1b[12;40HFV:16667 count:   1",
                           "\x1b[12;40HFV:16667 count:   3"}) {
    EXPECT_NE(screen.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(screen.find("ERROR"), std::string::npos);
  // The closing x ends the watch without another pass, so three g keys never give a fourth count.
  EXPECT_EQ(screen.find("count:   4"), std::string::npos);
  // The references and three passes, each reading fH then fV.
  const std::vector<std::string> reads = trace_lines(session.trace(), "R ");
  ASSERT_EQ(reads.size(), 8u);
  // Even positions are fH reads (58) and odd ones fV reads (59), so a swapped order within a pass
  // fails here.
  for (size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(reads[i].substr(0, 4), i % 2 ? "R 59" : "R 58");
}

// The row is reference - count + 12, so higher counts stand higher on the screen: 4001 gives row
// 11, 4011 row 1 and 3989 row 23. At a distance of 12 either way the count has no row, and the
// error line on row 23 shows it instead.
TEST(InputFrequencyWatch, RowsByDistanceFromTheReference) {
  struct Case {
    uint16_t reference, count;
    const char* fh_shown;
  };
  const Case cases[] = {
      {4000, 4001, "\x1b[11;1HFH:4001 count:   1"},
      {4000, 3999, "\x1b[13;1HFH:3999 count:   1"},
      {4000, 4011, "\x1b[1;1HFH:4011 count:   1"},
      {4000, 3989, "\x1b[23;1HFH:3989 count:   1"},
      {4000, 4012, "\x1b[23;1HFH ERROR count:   1 fh:4012     "},
      {4000, 3988, "\x1b[23;1HFH ERROR count:   1 fh:3988     "},
      // A given-up reading counts as -1.
      {4000, 0xFFFF, "\x1b[23;1HFH ERROR count:   1 fh:  -1     "},
      // Signed 16-bit arithmetic wraps: 32767 - (-32768) + 12 is row 11.
      {0x7FFF, 0x8000, "\x1b[11;1HFH:-32768 count:   1"},
  };
  for (const auto& c : cases) {
    ScreenSession session(counts({c.reference, c.count}, {16667}));
    EXPECT_TRUE(session.run("gx", input_frequency_watch));
    EXPECT_NE(session.screen().find(c.fh_shown), std::string::npos) << c.fh_shown;
    // fV stays at its reference here, so its row 12 tally must appear even when the fH reading of
    // the same pass went to the error line.
    EXPECT_NE(session.screen().find("\x1b[12;40HFV:16667 count:   1"), std::string::npos);
  }
}

TEST(InputFrequencyWatch, FvColumnAndItsErrorLine) {
  // Against the reference 16667, 16678 is 11 away and gets row 1, while 16679 is 12 away and goes
  // to the error line. The second 16679 raises the error tally to 2.
  ScreenSession session(counts({4000}, {16667, 16678, 16679, 16679}));
  EXPECT_TRUE(session.run("gggx", input_frequency_watch));
  const std::string& screen = session.screen();
  EXPECT_NE(screen.find("\x1b[1;40HFV:16678 count:   1"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[23;40HFV ERROR count:   1 fv:16679    "), std::string::npos);
  EXPECT_NE(screen.find("\x1b[23;40HFV ERROR count:   2 fv:16679    "), std::string::npos);
  EXPECT_EQ(screen.find("FH ERROR"), std::string::npos);
}

TEST(InputFrequencyWatch, TalliesCountPerRow) {
  // The first 4000 is the reference, so the four passes see 4001, 4000, 4001 and 4001: three on
  // row 11 and one on row 12.
  ScreenSession session(counts({4000, 4001, 4000, 4001, 4001}, {16667}));
  EXPECT_TRUE(session.run("ggggx", input_frequency_watch));
  const std::string& screen = session.screen();
  EXPECT_NE(screen.find("\x1b[11;1HFH:4001 count:   3"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[12;1HFH:4000 count:   1"), std::string::npos);
  // One tally shared by all rows would reach 4 on the last pass; separate ones stop at 3.
  EXPECT_EQ(screen.find("\x1b[11;1HFH:4001 count:   4"), std::string::npos);
}

TEST(InputFrequencyWatch, GContinuesAndAnyOtherKeyEnds) {
  struct Case {
    const char* keys;
    size_t passes;
    size_t unread;
  };
  // In "gGxmore" the g and G give two passes, x is taken and ends the watch, and the four
  // characters of "more" stay unread for whoever reads next.
  const Case cases[] = {
      {"x", 0, 0}, {"gx", 1, 0}, {"gGgq", 3, 0}, {"\r", 0, 0}, {"gGxmore", 2, 4},
  };
  for (const auto& c : cases) {
    ScreenSession session(counts({4000}, {16667}));
    EXPECT_TRUE(session.run(c.keys, input_frequency_watch)) << c.keys;
    EXPECT_EQ(occurrences(session.screen(), "FH:4000"), c.passes) << c.keys;
    // Each waiting key is taken through the key prompt.
    EXPECT_EQ(occurrences(session.screen(), KEY_PROMPT), c.passes + 1) << c.keys;
    EXPECT_EQ(session.console().unread(), c.unread) << c.keys;
  }
}

// The prompt must follow the fV text directly, with no newline or cursor move between them.
TEST(InputFrequencyWatch, PromptIsPrintedWhereTheCursorStands) {
  ScreenSession session(counts({4000}, {16667}));
  EXPECT_TRUE(session.run("gx", input_frequency_watch));
  EXPECT_NE(session.screen().find("FV:16667 count:   1" + KEY_PROMPT), std::string::npos);
}

TEST(InputFrequencyWatch, EndOfInputEndsTheWatch) {
  ScreenSession session(counts({4000}, {16667}));
  // Running out of keys makes run return false, but both passes asked for are on the screen by
  // then.
  EXPECT_FALSE(session.run("gg", input_frequency_watch));
  EXPECT_EQ(occurrences(session.screen(), "FH:4000"), 2u);
}

TEST(InputFrequencyWatchBinary, FullMenuEntry11) {
  BinaryOptions options;
  options.args = {"--full-menu", "2"};
  // The first 4000 is the reference; the three passes then read 4000, 4011 and 4012, which give
  // row 12, row 1 and the error line.
  options.state = {{"fh_count", {4000, 4000, 4011, 4012}}, {"fv_count", {16667}}};
  options.input = "\x1b[B\r" + std::string("gggx") + "e";  // entry 11, three passes, leave
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  for (const char* line :
       {"\x1b[12;1HFH:4000 count:   1", "\x1b[1;1HFH:4011 count:   1",
        "\x1b[23;1HFH ERROR count:   1 fh:4012     ", "\x1b[12;40HFV:16667 count:   3"}) {
    EXPECT_NE(run.screen.find(line), std::string::npos) << line;
  }
}

// Input stops in the middle of the watch, with no key to leave it or the menu. The program must
// still exit with status 0 and hand back its state.
TEST(InputFrequencyWatchBinary, EndOfInputWhileWatchingEndsTheProgramCleanly) {
  BinaryOptions options;
  options.args = {"--full-menu", "2"};
  options.state = {{"fh_count", {4000}}, {"fv_count", {16667}}};
  options.input = "\x1b[B\r" + std::string("g");
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.screen.find("\x1b[12;1HFH:4000 count:"), std::string::npos);
  EXPECT_TRUE(run.state.is_object());
}

}  // namespace
