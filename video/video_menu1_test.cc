// SPDX-License-Identifier: GPL-2.0-or-later
// VIDEO MENU1 end to end against the simulated monitor: keys in; DAC writes,
// EEPROM and screen out.
#include <gtest/gtest.h>

#include "shell/edit_state.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/temp_directory.h"
#include "tests/support/video_monitor.h"
#include "video/video_menus.h"

namespace {

using ibm_key::DOWN;
using ibm_key::UP;

// Plays scripted keys into VIDEO MENU1 on a simulated monitor and checks what comes out: the DAC
// and EEPROM writes in the link trace, the screen text, the final monitor state and whether the
// menu returned. The tests prepare a starting state, and run_menu1 takes it by value, so they can
// still compare the result with the state before the run. The menu records and the limit flags
// at_max and at_min are globals that outlive a run, which is why the cursor is set before each
// one. Scripts must balance their Returns: one opens an entry, and a later one closes it before q,
// e or A can act as a menu command.
ScreenRun run_menu1(SimState state, int16_t cursor, const std::string& keys) {
  ScreenSession session(std::move(state));
  video_menu1.cursor = cursor;
  return session.capture(keys, video_menu1_run);
}

// One edit of a single entry: dac starts at start, writes lists the value sent for each edit key,
// and at_max and at_min are the flags left after the last key. The list must not be empty, because
// the test reads its last element.
struct ClampCase {
  const char* what;
  int16_t entry;
  uint16_t dac;
  uint16_t start;
  std::string keys;  // edit keys, between the Return that opens and the one that ends
  std::vector<unsigned> writes;
  int16_t at_max;
  int16_t at_min;
};

// GoogleTest finds this overload by argument type and prints the description when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os) { *os << c.what; }

class Menu1Clamp : public testing::TestWithParam<ClampCase> {};

TEST_P(Menu1Clamp, StepsClampsAndWritesTheDacAtEveryKey) {
  const ClampCase& c = GetParam();
  SimState state = video_state();
  state.dacs[c.dac] = c.start;
  const ScreenRun run = run_menu1(state, c.entry, "\r" + c.keys + "\rq");
  EXPECT_TRUE(run.returned);
  // A blocked key still sends the unchanged value, so the number of writes counts keys and not
  // changes. The Return that closes the edit adds none.
  EXPECT_EQ(dac_writes(run.trace, c.dac), c.writes);
  // The restore on q sets just the ABL and sub-contrast DACs. The cases use entries 4 and up, so
  // their last edit is still in the DAC afterwards.
  EXPECT_EQ(run.state.dacs[c.dac], c.writes.back());
  EXPECT_EQ(at_max, c.at_max);
  EXPECT_EQ(at_min, c.at_min);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Menu1Clamp,
    testing::Values(
        ClampCase{"0xF5 and I stops at 0xFF", 4, 0x18, 0xF5, "I", {0xFF}, 1, 0},
        ClampCase{"at 0xFF, I and up are not applied",
                  4,
                  0x18,
                  0xF5,
                  "I" + std::string("I") + UP,
                  {0xFF, 0xFF, 0xFF},
                  1,
                  0},
        ClampCase{"5 and D stops at 0", 5, 0x1A, 5, "D", {0}, 0, 1},
        ClampCase{"at 0 down is blocked, up works", 5, 0x1A, 5, "D" + DOWN + UP, {0, 0, 1}, 0, 0},
        ClampCase{"RE-BLK 5 and I stops at 15", 10, 0x17, 5, "II", {15, 15}, 1, 0},
        ClampCase{"OSD contrast stops at 15", 7, 0x16, 14, UP + UP, {15, 15}, 1, 0},
        ClampCase{"pedestal clamp toggles between 0 and 1 only",
                  11,
                  0x1C,
                  0,
                  UP + UP + DOWN + DOWN,
                  {1, 1, 0, 0},
                  0,
                  1},
        ClampCase{
            "terminal cursor key: prefix and step", 9, 0x10, 0x10, "\x1b[A", {0x10, 0x11}, 0, 0},
        ClampCase{"ESC is an edit key that changes nothing",
                  4,
                  0x18,
                  0x10,
                  "\x1b" + UP,
                  {0x10, 0x11},
                  0,
                  0},
        ClampCase{"the first Return is an edit key", 4, 0x18, 0x10, "\r", {0x10}, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The limit flags are not cleared when an edit ends. Up on ABL at 0xFF leaves at_max set, and the
// next entry meets that flag before its own value has been stepped.
TEST(Menu1, LimitFlagOfOneEntryBlocksTheFirstStepOnTheNext) {
  SimState state = video_state();
  state.eeprom[0x90] = 0xFF;  // ABL at its limit
  state.eeprom[0x71] = 0x40;  // R SUBCONT
  const ScreenRun run = run_menu1(state, 0, "\r" + UP + "\r" + DOWN + "\r" + UP + UP + "\rq");
  // Opening shows colour temperature 0; the first up on entry 1 is swallowed.
  EXPECT_EQ(dac_writes(run.trace, 0x1B), (std::vector<unsigned>{0xFF, 0xFF, 0xFF}));
  // In order: the opening load, the swallowed up (0x40 again), the second up (0x41), and the
  // restore from EEPROM on q, which drops the unsaved edit.
  EXPECT_EQ(dac_writes(run.trace, 0x13), (std::vector<unsigned>{0x40, 0x40, 0x41, 0x40}));
}

// The monitor is at colour temperature 2, yet the first four writes must carry the bytes of group
// 0. The size is asserted first because the checks index into the list; the restore on q follows
// these four.
TEST(Menu1, OpensOnColourTemperatureZeroWhateverTheMonitorShows) {
  const SimState state = video_state(2);
  const ScreenRun run = run_menu1(state, 0, "q");
  const auto writes = logged_calls(run.trace, 'W', 0x10);
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(writes[0], (LoggedCall{'W', 0x10, 0x1B, state.eeprom[0x90]}));
  EXPECT_EQ(writes[1], (LoggedCall{'W', 0x10, 0x13, state.eeprom[0x71]}));
  EXPECT_EQ(writes[2], (LoggedCall{'W', 0x10, 0x15, state.eeprom[0x72]}));
  EXPECT_EQ(writes[3], (LoggedCall{'W', 0x10, 0x14, state.eeprom[0x73]}));
  // The escape sequence puts the cursor at row 17, column 2, so this checks the position as well
  // as the text.
  EXPECT_NE(run.screen.find("\x1b[17;2H All data ( except * ) are memoried.\n"), std::string::npos);
}

// EEPROM byte 0xA8 holds RE-BLK in bits 3-0 and the pedestal clamp in bit 4. The byte and the two
// DACs are set separately because both entries take their starting value from the DAC.
struct SharedByteCase {
  uint8_t byte;
  uint16_t re_blk;
  uint16_t pedestal;
  int16_t entry;
  std::string keys;
  uint8_t stored;
};

class Menu1SharedByte : public testing::TestWithParam<SharedByteCase> {};

TEST_P(Menu1SharedByte, ReBlkAndPedestalClampKeepEachOthersBits) {
  const SharedByteCase& c = GetParam();
  SimState state = video_state();
  state.eeprom[0xA8] = c.byte;
  state.dacs[0x17] = c.re_blk;
  state.dacs[0x1C] = c.pedestal;
  // After e come two questions; each bare newline answers one with no.
  const ScreenRun run = run_menu1(state, c.entry, "\r" + c.keys + "\re\n\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(run.state.eeprom[0xA8], c.stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, Menu1SharedByte,
                         testing::Values(SharedByteCase{0xA5, 5, 0, 10, "I", 0xAF},
                                         SharedByteCase{0xB5, 5, 1, 10, "I", 0xBF},
                                         SharedByteCase{0xB0, 3, 1, 10, "D", 0xB0},
                                         SharedByteCase{0xA5, 5, 0, 11, UP, 0xB5},
                                         SharedByteCase{0xB5, 5, 1, 11, DOWN, 0xA5}));

TEST(Menu1, SaveWritesTheStoredEntriesOnlyAndNeverContrastOrBrightness) {
  const SimState before = video_state();
  // Change CONTRAST and BRIGHTNESS, then save without either question.
  const ScreenRun run =
      run_menu1(before, 8, "\r" + UP + "\r" + DOWN + "\r" + UP + "\r" + "e" + "\n" + "\n");
  EXPECT_TRUE(run.returned);
  // Both edits stay in the DACs after the save, since leaving the menu restores neither CONTRAST
  // nor BRIGHTNESS.
  EXPECT_EQ(run.state.dacs[0x12], before.dacs[0x12] + 1);
  EXPECT_EQ(run.state.dacs[0x10], before.dacs[0x10] + 1);
  std::vector<unsigned> addresses;
  for (const auto& [address, value] : eeprom_writes(run.trace)) addresses.push_back(address);
  // Table order, with 0xA8 written twice: once for RE-BLK and once for the pedestal clamp, each
  // under its own mask.
  EXPECT_EQ(addresses,
            (std::vector<unsigned>{0x90, 0x71, 0x72, 0x73, 0x80, 0x81, 0x82, 0xA6, 0xA8, 0xA8}));
  // The low light comes from the DACs into its bytes; nothing else changes.
  SimState expected = before;
  expected.eeprom[0x80] = static_cast<uint8_t>(before.dacs[0x18]);
  expected.eeprom[0x81] = static_cast<uint8_t>(before.dacs[0x1A]);
  expected.eeprom[0x82] = static_cast<uint8_t>(before.dacs[0x19]);
  expected.eeprom[0xA6] = static_cast<uint8_t>(before.dacs[0x16]);
  expected.eeprom[0xA8] = 0xA5;  // RE-BLK 5, pedestal clamp 0: as it was
  EXPECT_EQ(run.state.eeprom, expected.eeprom);
}

// The script answers the first question with an empty line and the second with y. If the empty
// line were skipped, y would reach the first question and start the calculation.
TEST(Menu1, EmptyAnswerIsNoAndTheNextQuestionReadsTheNextLine) {
  TempDirectory dir;  // no color.dat: a calculation would say so
  const SimState state = video_state();
  const ScreenRun run = run_menu1(state, 0, "e\ny\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(run.screen.find("make [COLOR.DAT]"), std::string::npos);
  EXPECT_NE(run.screen.find(" Refresh LOW-LIGHT2 data (y/n) ? -> "), std::string::npos);
  const auto writes = eeprom_writes(run.trace);
  // The ten writes of a plain save, then three for LOW-LIGHT2, taken from the R, G and B low light
  // DACs.
  ASSERT_EQ(writes.size(), 13u);
  EXPECT_EQ(writes[10], std::make_pair(0x8Bu, unsigned{state.dacs[0x18]}));
  EXPECT_EQ(writes[11], std::make_pair(0x8Cu, unsigned{state.dacs[0x1A]}));
  EXPECT_EQ(writes[12], std::make_pair(0x8Du, unsigned{state.dacs[0x19]}));
}

TEST(Menu1, TwoEmptyAnswersWriteNoLowLight2) {
  const ScreenRun run = run_menu1(video_state(), 0, "e\n\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(eeprom_writes(run.trace).size(), 10u);
}

// A single q ends both menus: MENU1 returns as soon as MENU2 does. The ABL DAC sees three writes
// and not four, so MENU1 adds no restore of its own.
TEST(Menu1, AHandsOverToMenu2AndLeavesWithoutStoringOrRestoring) {
  SimState state = video_state(1);
  const ScreenRun run = run_menu1(state, 0, "Aq");
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.screen.find("<< FQ36 ADJUST PROGRAM VIDEO MENU2 >>"), std::string::npos);
  EXPECT_TRUE(eeprom_writes(run.trace).empty());
  // MENU1 shows group 0; MENU2 loads group 1 and restores it when it quits.
  EXPECT_EQ(dac_writes(run.trace, 0x1B),
            (std::vector<unsigned>{state.eeprom[0x90], state.eeprom[0x91], state.eeprom[0x91]}));
}

// MENU2 reads its low light from the DACs but its colour groups from EEPROM. An unsaved low light
// edit therefore carries over, while an unsaved sub-contrast edit is lost at the hand-over.
TEST(Menu1, MenuTwoShowsTheDacEditsOfMenuOneAndTheStoredColourValues) {
  const SimState state = video_state(0);
  // R LOW LIGHT (entry 4, a DAC entry) up, then R SUBCONT (entry 1, from the
  // EEPROM) up, then "A"; MENU2 quits at once.
  const ScreenRun run =
      run_menu1(state, 4, "\r" + UP + "\r" + UP + UP + UP + "\r" + UP + "\r" + "A" + "q");
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(eeprom_writes(run.trace).empty());
  // Index 16 is MENU1's entry 4 moved up by 12, the size of the three extra colour groups.
  EXPECT_EQ(video_menu2.values[16], state.dacs[0x18] + 1) << "R LOW LIGHT as MENU1 left its DAC";
  // Write 0 is MENU1's opening load, so write 1 is the edit.
  EXPECT_EQ(dac_writes(run.trace, 0x13)[1], state.eeprom[0x71] + 1u) << "edited in MENU1";
  EXPECT_EQ(video_menu2.values[1], state.eeprom[0x71]) << "R SUBCONT as stored, not as edited";
  EXPECT_EQ(run.state.dacs[0x18], state.dacs[0x18] + 1);
}

}  // namespace
