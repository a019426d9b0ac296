// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/special_service.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/dac_change.h"
#include "shell/edit_state.h"
#include "tests/support/link_log.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"

namespace {

const std::string MENU =
    "\x1b[2J<< SPECIAL SERVICE MENU >>\n"
    "\n"
    "1:DAC CHANGE\n"
    "2:KEY\n"
    "\n"
    "What data, do you want to change ( 1 - 2  ,  e:exit ) ? -> ";
using term_key::DOWN;
using term_key::LEFT;
using term_key::RIGHT;
using term_key::UP;

TEST(SpecialServiceRun, AnswersThatChooseNothingRedrawTheMenu) {
  for (const char* leave : {"e\n", "E\n", "exit\n"}) {
    ScreenSession session;
    EXPECT_TRUE(session.run(std::string("3\n\nzz\n 1\n") + leave, special_service_run));
    EXPECT_EQ(session.screen(), repeat(MENU, 5)) << leave;
    EXPECT_TRUE(session.trace().empty());
  }
}

TEST(SpecialServiceRun, OpensEachTool) {
  struct Case {
    std::string input;
    const char* shown;  // what the tool draws first
  };
  const Case cases[] = {
      {"1\ne", "\n\x1b[2J"},  // DAC CHANGE, left at once with e
      {"2\ne", "\n\x1b[2J<<  KEY MOVE  >>\n"},
      {"x\nff\n", "\x1b[2JCommand No. -> 0x"},
      {"X\nff\n", "\x1b[2JCommand No. -> 0x"},
  };
  for (const auto& c : cases) {
    dac_change_menu.cursor = 0;
    ScreenSession session;
    EXPECT_TRUE(session.run(c.input + "e\n", special_service_run)) << c.input;
    const std::string& screen = session.screen();
    EXPECT_EQ(screen.substr(0, MENU.size() + std::strlen(c.shown)), MENU + c.shown) << c.input;
    EXPECT_EQ(screen.substr(screen.size() - MENU.size()), MENU) << c.input;
    EXPECT_EQ(occurrences(screen, MENU), 2u) << c.input;
  }
}

TEST(SpecialServiceRun, EndOfInputAtTheQuestionEndsQuietly) {
  ScreenSession session;
  EXPECT_FALSE(session.run("3\n", special_service_run));
}

TEST(SpecialServiceRun, NoToolWritesTheEeprom) {
  dac_change_menu.cursor = 0;
  at_max = 0;
  at_min = 0;
  ScreenSession session;
  const SimState before = session.monitor().state();
  const std::string dac_change = "1\n" + repeat(DOWN, 2) + "\r" + UP + "d" + "\r" + "e";
  const std::string key_move = "2\n" + LEFT + RIGHT + "\x1b\r" + "e";
  const std::string raw = "x\n50\n11\n\n10\n11\n80\nff\n";
  EXPECT_TRUE(session.run(dac_change + key_move + raw + "e\n", special_service_run));
  EXPECT_TRUE(eeprom_writes(session.trace()).empty());
  EXPECT_EQ(session.monitor().state().eeprom, before.eeprom);
  EXPECT_EQ(session.monitor().state().status, before.status);
}

// The full menu opened and left at once: the monitor the binary tests start
// from, with some DACs changed.
class SpecialServiceBinary : public testing::Test {
 protected:
  void SetUp() override {
    baseline.args = {"--full-menu", "2"};
    baseline.input = "e";
    untouched = run_binary(baseline);
    ASSERT_EQ(untouched.exit_status, 0) << untouched.errors;
  }

  BinaryOptions with_dacs(std::initializer_list<std::pair<int, int>> changes) const {
    BinaryOptions options = baseline;
    nlohmann::json dacs = untouched.state["dacs"];
    for (auto [dac, value] : changes) dacs[dac] = value;
    options.state = {{"dacs", dacs}};
    return options;
  }

  BinaryOptions baseline;
  BinaryRun untouched;
};

// Through the program: the full menu's entry 16 and each of its tools.
TEST_F(SpecialServiceBinary, AllThreeToolsFromTheFullMenu) {
  BinaryOptions options = with_dacs({{10, 0x3FD}, {28, 0}});
  const std::string to_special_service = repeat(DOWN, 6) + "\r";
  // H.SIZE up past its maximum (each IBM cursor key resends the value with its
  // prefix code first), then across and down to PEDESTAL CLAMP: the first i
  // meets the flag H.SIZE left and only resends 0, the second gives 1.
  const std::string dac_change = "1\n" + repeat(DOWN, 2) + "\r" + repeat(UP, 3) + "\r" + LEFT +
                                 repeat(DOWN, 10) + "\r" + "ii" + "\r" + "e";
  const std::string key_move = "2\n" + DOWN + LEFT + UP + RIGHT + "\x1b\r" + "e";
  const std::string raw = "x\n50\n11\n\n10\n11\n80\nff\n";
  options.input = to_special_service + dac_change + key_move + raw + "e\n" + "e";
  const BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;

  EXPECT_NE(run.screen.find(MENU), std::string::npos);
  EXPECT_EQ(trace_lines(run.trace, "W 10 0a").size(), 6u);
  EXPECT_EQ(trace_lines(run.trace, "W 10 0a 03ff").size(), 3u);
  EXPECT_EQ(trace_lines(run.trace, "W 10 1c 0000").size(), 1u);
  EXPECT_EQ(trace_lines(run.trace, "W 10 1c 0001").size(), 1u);
  EXPECT_EQ(run.state["dacs"][10], 0x3FF);
  EXPECT_EQ(run.state["dacs"][28], 1);
  EXPECT_EQ(run.state["dacs"][17], 0x80);
  EXPECT_EQ(trace_lines(run.trace, "R 50 11").size(), 2u);  // DAC CHANGE's and the raw read
  EXPECT_EQ(run.state["key_presses"], nlohmann::json({1, 1, 2, 2, 0, 3}));
  EXPECT_TRUE(eeprom_writes(run.trace).empty());
  EXPECT_EQ(run.state["eeprom"], untouched.state["eeprom"]);
}

// Through the program: the answers that only redraw, X for the raw screen,
// and the four-bit DACs OSD CONTRAST and RE_BLK ADJUST held to 0..0xF.
TEST_F(SpecialServiceBinary, RedrawsUpperCaseXAndTheFourBitLimits) {
  BinaryOptions options = with_dacs({{22, 0xE},    // OSD CONTRAST
                                     {23, 0x3}});  // RE_BLK ADJUST
  const std::string redraws = "3\n\nzz\n";
  // Across to item 15, down to OSD CONTRAST (18): i, up; then down to RE_BLK (28): d, down, i, i.
  const std::string dac_change = "1\n" + RIGHT + repeat(DOWN, 3) + "\r" + "i" + UP + "\r" +
                                 repeat(DOWN, 10) + "\r" + "d" + DOWN + "ii" + "\r" + "e";
  const std::string raw = "X\n50\n16\n\nff\n";
  options.input = repeat(DOWN, 6) + "\r" + redraws + dac_change + raw + "e\n" + "e";
  const BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;

  const std::string menu = MENU.substr(std::string("\x1b[2J").size());
  EXPECT_EQ(occurrences(run.screen, menu), 6u);  // first, three redraws, after each tool
  std::vector<std::string> osd, re_blk;
  for (const auto& line : trace_lines(run.trace, "W 10 16 ")) osd.push_back(line.substr(8, 4));
  for (const auto& line : trace_lines(run.trace, "W 10 17 ")) re_blk.push_back(line.substr(8, 4));
  // Each IBM cursor key resends the value with its prefix code first.
  EXPECT_EQ(osd, (std::vector<std::string>{"000f", "000f", "000f"}));
  EXPECT_EQ(re_blk, (std::vector<std::string>{"0000", "0000", "0000", "000f", "000f"}));
  EXPECT_EQ(run.state["dacs"][22], 0xF);
  EXPECT_EQ(run.state["dacs"][23], 0xF);
  EXPECT_NE(run.screen.find("Command No. -> 0xCommand Parameter -> 0xread data =    f"),
            std::string::npos);
  EXPECT_TRUE(eeprom_writes(run.trace).empty());
}

}  // namespace
