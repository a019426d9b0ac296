// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/dac_change.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/data_files.h"
#include "shell/edit_state.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"

namespace {

// The PC-9801's one-code cursor keys: each is one edit key.
const std::string UP = "\x0b";
const std::string DOWN = "\x0a";
const std::string LEFT = "\x08";
const std::string RIGHT = "\x0c";

// The values written to one DAC, in order, as the link log spells them.
std::vector<std::string> writes_to(const std::string& trace, int dac) {
  std::vector<std::string> values;
  char value[8];
  for (unsigned written : dac_writes(trace, dac)) {
    std::snprintf(value, sizeof value, "%04x", written);
    values.push_back(value);
  }
  return values;
}

// Opens DAC CHANGE on item with its DAC at start and runs the keys.
ScreenRun open_at(int item, uint16_t start, const std::string& keys,
                  SimState state = sim_factory_default()) {
  state.dacs[dac_change_limits[item].dac] = start;
  dac_change_menu.cursor = static_cast<int16_t>(item);
  at_max = 0;
  at_min = 0;
  ScreenSession session(state);
  return session.capture(keys, dac_change_screen);
}

TEST(DacChangeLimits, OneRowPerItem) {
  EXPECT_EQ(dac_change_menu.count, DAC_CHANGE_ITEMS);
  EXPECT_STREQ(dac_change_menu.items[2], "   H.SIZE            ");
  EXPECT_EQ(dac_change_limits[2].dac, 10);
  EXPECT_EQ(dac_change_limits[2].max, 0x3FF);
  EXPECT_STREQ(dac_change_menu.items[27], "   PEDESTAL CLAMP    ");
  EXPECT_EQ(dac_change_limits[27].dac, 28);
  EXPECT_EQ(dac_change_limits[27].max, 1);
  for (const auto& row : dac_change_limits) EXPECT_EQ(row.min, 0);
}

TEST(DacChangeScreen, StepsWithinEachRowsLimits) {
  struct Case {
    int item;
    uint16_t start;
    std::string keys;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      // H.SIZE steps up to 0x3FF and no further; a further key writes it again.
      {2, 0x3FD, UP + UP + UP, {"03fe", "03ff", "03ff"}},
      {2, 0x3F5, "i", {"03ff"}},
      {2, 0x3EF, "ii", {"03ff", "03ff"}},
      {2, 0x100, "I" + RIGHT + "d" + LEFT, {"0110", "0111", "0101", "0100"}},
      // PEDESTAL CLAMP only between 0 and 1; i at 0 gives 1.
      {27, 0, "i", {"0001"}},
      {27, 0, UP + UP, {"0001", "0001"}},
      {27, 1, DOWN + DOWN + "D", {"0000", "0000", "0000"}},
      // OSD CONTRAST and RE_BLK ADJUST between 0 and 0xF.
      {18, 0xE, UP + UP, {"000f", "000f"}},
      {18, 0, "i", {"000f"}},
      {18, 0xF, "d", {"0000"}},
      {28, 0, "ii", {"000f", "000f"}},
      {28, 1, DOWN + DOWN, {"0000", "0000"}},
      // EHT is held by its row only.
      {15, 0xFE, UP + UP, {"00ff", "00ff"}},
      // V.POSITION at 16 down by 16 reaches 0 and stays there.
      {5, 0x10, "dD", {"0000", "0000"}},
      // A key that steps nothing still writes the value.
      {0, 0x80, "z", {"0080"}},
  };
  eht_limit = 0x10;
  for (const auto& c : cases) {
    const int dac = dac_change_limits[c.item].dac;
    const ScreenRun opened = open_at(c.item, c.start, "\r" + c.keys + "\re");
    EXPECT_TRUE(opened.returned) << c.item << " " << c.keys;
    EXPECT_EQ(writes_to(opened.trace, dac), c.written) << c.item << " " << c.keys;
    EXPECT_EQ(opened.state.dacs[dac], std::stoi(c.written.back(), nullptr, 16));
    EXPECT_TRUE(eeprom_writes(opened.trace).empty());
  }
  eht_limit = 0;
}

TEST(DacChangeScreen, ReadsEveryItemAndShowsTheValues) {
  const ScreenRun opened = open_at(2, 0x3FD, "e");
  std::vector<std::string> reads;
  for (const auto& line : trace_lines(opened.trace, "R ")) reads.push_back(line.substr(0, 7));
  ASSERT_EQ(reads.size(), 29u);
  for (int i = 0; i < 29; ++i) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "R 50 %02x", dac_change_limits[i].dac);
    EXPECT_EQ(reads[i], expected);
  }
  EXPECT_NE(opened.screen.find("\x1b[24;2H  These data are not memoried ."), std::string::npos);
  EXPECT_NE(opened.screen.find("<< FQ36 ADJUST PROGRAM  DAC CHANGE MENU >> ( e:exit ) <Ver0.28>"),
            std::string::npos);
  EXPECT_NE(opened.screen.find("\x1b[5;30H 3fd"), std::string::npos);  // item 2, first column
  EXPECT_TRUE(trace_lines(opened.trace, "W ").empty());
  EXPECT_EQ(opened.screen.substr(opened.screen.size() - 8), "\x1b[2J\x1b[0m");
}

TEST(DacChangeScreen, EditedItemIsRedrawnHighlighted) {
  const ScreenRun opened = open_at(2, 0x3FD, "\r" + UP + "\re");
  const std::string redraw = "\x1b[5m\x1b[5m\x1b[>5h\x1b[5;1H" +
                             std::string(dac_change_menu.items[2]) + "    \x1b[5;30H 3fe";
  EXPECT_NE(opened.screen.find(redraw), std::string::npos);
}

TEST(DacChangeScreen, IbmPrefixCodeIsAKeyThatResendsTheValue) {
  const ScreenRun opened =
      open_at(2, 0x3FD, "\r" + term_key::UP + term_key::UP + term_key::DOWN + "\re");
  EXPECT_EQ(writes_to(opened.trace, 10),
            (std::vector<std::string>{"03fd", "03fe", "03fe", "03ff", "03ff", "03fe"}));
}

TEST(DacChangeScreen, FirstEnterAfterOpeningResendsTheValue) {
  const ScreenRun opened = open_at(3, 0x42, "\r\r\re");
  EXPECT_EQ(writes_to(opened.trace, 5), std::vector<std::string>{"0042"});
  EXPECT_TRUE(opened.returned);
}

TEST(DacChangeScreen, LimitFlagOfThePreviousItemBlocksTheFirstStep) {
  // H.SIZE up to its maximum, back to the menu, down to H.POSITION, up twice.
  SimState state = sim_factory_default();
  state.dacs[5] = 0x10;
  const ScreenRun opened =
      open_at(2, 0x3FE, "\r" + UP + "\r" + DOWN + "\r" + UP + UP + "\re", state);
  EXPECT_EQ(writes_to(opened.trace, 10), std::vector<std::string>{"03ff"});
  EXPECT_EQ(writes_to(opened.trace, 5), (std::vector<std::string>{"0010", "0011"}));
}

TEST(DacChangeScreen, FlagsAreNotClearedOnOpening) {
  dac_change_menu.cursor = 3;
  SimState state = sim_factory_default();
  state.dacs[5] = 0x10;
  ScreenSession session(state);
  at_min = 1;  // left by another edit screen
  at_max = 0;
  session.run("\r" + DOWN + DOWN + "\re", dac_change_screen);
  EXPECT_EQ(writes_to(session.trace(), 5), (std::vector<std::string>{"0010", "000f"}));
}

TEST(DacChangeScreen, OtherLettersAndEscEditTheItemTheyLeaveTheCursorOn) {
  // q moves to item 26 (ABL) in this 29-item menu; Esc edits the item where it stands.
  SimState state = sim_factory_default();
  state.dacs[27] = 0x20;
  const ScreenRun by_q = open_at(0, 0x20, "q" + UP + "\re", state);
  EXPECT_EQ(writes_to(by_q.trace, 27), std::vector<std::string>{"0021"});
  const ScreenRun by_esc = open_at(4, 0x20, "\x1b" + std::string("i") + "\re");
  EXPECT_EQ(writes_to(by_esc.trace, 6), std::vector<std::string>{"0030"});
}

TEST(DacChangeScreen, GivenUpReadIsLimitedToTheMaximumByTheFirstKey) {
  SimState state = sim_factory_default();
  state.faults.fail_on = {{0x50, 10, 10}};
  const ScreenRun opened = open_at(2, 0x100, "c\r" + DOWN + "\re", state);
  EXPECT_NE(opened.screen.find("\x1b[5;30Hffff"), std::string::npos);
  EXPECT_EQ(writes_to(opened.trace, 10), std::vector<std::string>{"03ff"});
}

TEST(DacChangeScreen, LeavingKeepsTheDacsAndTheEepromAsTheyAre) {
  SimState before = sim_factory_default();
  const ScreenRun opened = open_at(17, 0x40, "\r" + UP + UP + "\r" + DOWN + "\r" + DOWN + "\re");
  EXPECT_EQ(opened.state.dacs[18], 0x42);
  EXPECT_EQ(opened.state.eeprom, before.eeprom);
  EXPECT_TRUE(eeprom_writes(opened.trace).empty());
}

TEST(DacChangeScreen, CursorSurvivesFromOneVisitToTheNext) {
  open_at(4, 0x10, DOWN + DOWN + "e");
  EXPECT_EQ(dac_change_menu.cursor, 14);  // e moves the bar to item 14 as it leaves
  ScreenSession next_visit;
  next_visit.run("\r" + UP + "\re", dac_change_screen);
  EXPECT_EQ(writes_to(next_visit.trace(), dac_change_limits[14].dac).size(), 1u);
}

}  // namespace
