// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/key_move.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// Runs the KEY MOVE screen against a simulated monitor and checks the chart it draws, the
// front-panel codes that arrive, and what happens when the input runs out. The codes are checked
// twice, in the monitor's own record of presses and in the link trace. The runs that should end
// normally finish with e or E, which sends nothing.
TEST(KeyMoveScreen, ShowsTheKeyChart) {
  ScreenSession session;
  EXPECT_TRUE(session.run("e", key_move_screen));
  EXPECT_EQ(session.screen(),
            "\x1b[2J<<  KEY MOVE  >>\n"
            "\n"
            "      [1] key ... ESC\n"
            "    [Down]key ... cursor(Down)\n"
            "    [ Up ]key ... cursor(Up)\n"
            "      [2] key ... CR\n"
            "\n"
            "    (  End )\n");
  EXPECT_TRUE(session.monitor().state().key_presses.empty());
}

TEST(KeyMoveScreen, SendsTheFrontPanelKeyCodes) {
  struct Case {
    std::string keys;
    std::vector<uint16_t> codes;
  };
  // An ESC that starts no arrow sequence counts as the key itself, so ESC and Enter give [1] and
  // [2]. Capital H, P, K and M act as arrows; the same letters in lower case send nothing.
  const Case cases[] = {
      {"\x1b[B", {FRONT_KEY_DOWN}},
      {"\x1b[D", {FRONT_KEY_DOWN}},  // left acts as down
      {"\x1b[A", {FRONT_KEY_UP}},
      {"\x1b[C", {FRONT_KEY_UP}},  // right acts as up
      {"\x1b\r", {FRONT_KEY_1, FRONT_KEY_2}},
      {"\r", {FRONT_KEY_2}},
      {"HPKM", {FRONT_KEY_UP, FRONT_KEY_DOWN, FRONT_KEY_DOWN, FRONT_KEY_UP}},  // the scan codes
      {"zq1 hpkm", {}},                                                        // ignored
  };
  for (const auto& c : cases) {
    ScreenSession session;
    EXPECT_TRUE(session.run(c.keys + "E", key_move_screen)) << c.keys;
    EXPECT_EQ(session.monitor().state().key_presses, c.codes) << c.keys;
    const auto writes = trace_lines(session.trace(), "W ");
    // Equal sizes keep c.codes[i] in range in the loop below.
    ASSERT_EQ(writes.size(), c.codes.size());
    for (size_t i = 0; i < writes.size(); ++i) {
      char expected[24];
      // The key code travels as the parameter and the value is 0. The expected text is 15
      // characters long, hence the substr below.
      std::snprintf(expected, sizeof expected, "W 16 %02x 0000 ok", c.codes[i]);
      EXPECT_EQ(writes[i].substr(0, 15), expected);
    }
  }
}

TEST(KeyMoveScreen, EndOfInputEndsQuietly) {
  ScreenSession session;
  EXPECT_FALSE(session.run("\x1b[A", key_move_screen));
  EXPECT_EQ(session.monitor().state().key_presses, std::vector<uint16_t>{FRONT_KEY_UP});
}

}  // namespace
