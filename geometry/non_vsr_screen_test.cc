// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/non_vsr_screen.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "geometry/other_menu.h"
#include "shell/data_files.h"
#include "shell/edit_state.h"
#include "tests/support/dac_state.h"
#include "tests/support/link_log.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"

namespace {

using ibm_key::DOWN;
using ibm_key::UP;

// Plays scripted keys into the NON-VSR screen against a simulated monitor and checks what reaches
// the link, the screen text and the EEPROM. A run starts from a state built here, goes through
// ScreenSession, and leaves a trace in which "R 50" is a DAC read, "W 10" a DAC write and "W 11"
// an EEPROM write. The cursor, eht_limit, at_max and at_min are globals that outlive a screen, so
// a test sets the ones it starts from before it calls run. The last two tests reach the same
// screen through the OTHER menu and through the whole program.
SimState monitor_with(std::initializer_list<std::pair<int, uint16_t>> dacs) {
  return with_dacs(sim_factory_default(), dacs);
}

// One edit of a single row: item indexes non_vsr_rows, and writes lists the expected DAC values in
// order, repeats included. The list must not be empty, since the test takes its last entry as the
// final DAC value.
struct EditCase {
  const char* name;
  int16_t item;
  uint16_t start;
  int16_t eht;
  const char* keys;  // from the menu's first key to the "q" that leaves
  std::vector<int> writes;
  // The flags as they stand once the screen has closed: D taking 5 to 0 leaves at_min set, while a
  // later step up to 1 clears it again.
  int16_t at_max;
  int16_t at_min;
};

class NonVsrEdit : public testing::TestWithParam<EditCase> {};

// Traced for VSizeDownBlockedUpGivesOne: Return opens the edit on item 3, D takes 5 to 0, P writes
// 0 again, H writes 1, the second Return goes back to the menu and q leaves.
TEST_P(NonVsrEdit, StepsClampsAndWritesTheDac) {
  const EditCase& c = GetParam();
  const int dac = non_vsr_rows[c.item].dac;
  ScreenSession session(monitor_with({{dac, c.start}}));
  non_vsr_menu.cursor = c.item;
  eht_limit = c.eht;
  at_max = 1;  // whatever an earlier screen left: the screen clears them on opening
  at_min = 1;
  ASSERT_TRUE(session.run(c.keys, non_vsr_screen));
  // The whole list is compared, so a key that leaves the value as it was must still show its
  // write: 1020 plus 16 is held at 1023, and the cursor up after it writes 1023 once more.
  EXPECT_EQ(logged_values(session.trace(), "W 10 " + hex2(dac)), c.writes);
  EXPECT_EQ(at_max, c.at_max);
  EXPECT_EQ(at_min, c.at_min);
  EXPECT_EQ(session.monitor().state().dacs[dac], static_cast<uint16_t>(c.writes.back()));
  EXPECT_TRUE(eeprom_writes(session.trace()).empty()) << "q stores nothing";
}

// In the keys, "H" and "P" are cursor up and down (the IBM PC's second codes
// alone); "\x1b[A" is a whole IBM cursor key (0x00, then 0x48).
INSTANTIATE_TEST_SUITE_P(
    Cases, NonVsrEdit,
    testing::Values(EditCase{"HSize1020IncTo1023ThenUp", 1, 1020, 0, "\rIH\rq", {1023, 1023}, 1, 0},
                    EditCase{"VSize5DecToZero", 3, 5, 0, "\rD\rq", {0}, 0, 1},
                    EditCase{"VSizeDownBlockedUpGivesOne", 3, 5, 0, "\rDPH\rq", {0, 0, 1}, 0, 0},
                    EditCase{"EhtAboveLimitComesDownToIt", 0, 210, 200, "\rP\rq", {200}, 1, 0},
                    EditCase{"EhtAtLimitStepsDown", 0, 210, 210, "\rP\rq", {209}, 0, 0},
                    EditCase{"EhtWithoutLimitHeldAtZero", 0, 0x60, 0, "\rH\rq", {0}, 1, 1},
                    EditCase{"EhtLimitAbove255StopsAt255", 0, 0xFF, 300, "\rH\rq", {0xFF}, 1, 0},
                    EditCase{"IbmKeyWritesTwice", 3, 0x80, 0, "\r\x1b[A\rq", {0x80, 0x81}, 0, 0},
                    EditCase{"PageUpActsAsI", 3, 0x80, 0, "\r\x1b[5~\rq", {0x80, 0x90}, 0, 0},
                    EditCase{"F10ActsAsD", 3, 0x80, 0, "\r\x1b[21~\rq", {0x80, 0x70}, 0, 0},
                    EditCase{"LowerCaseHChangesNothing", 3, 0x80, 0, "\rh\rq", {0x80}, 0, 0},
                    EditCase{"FirstReturnIsAnEditKey", 3, 0x80, 0, "\r\r\rq", {0x80}, 0, 0},
                    EditCase{"EscInTheMenuEdits", 3, 0x80, 0, "\x1bH\rq", {0x81}, 0, 0}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

TEST(NonVsrScreen, ReadsEveryDacOnOpeningAndShowsIt) {
  ScreenSession session(monitor_with({{0x11, 0xAB}, {0x0A, 0x3FC}}));
  non_vsr_menu.cursor = 0;
  ASSERT_TRUE(session.run("q", non_vsr_screen));
  std::vector<std::string> reads = trace_lines(session.trace(), "R 50 ");
  // Ends the test on a wrong number of reads, so the loop indexes non_vsr_rows with 0 to 8 only.
  ASSERT_EQ(reads.size(), 9u);
  for (size_t i = 0; i < reads.size(); ++i) {
    // The first seven characters are "R 50 " and the two hex digits of the DAC; the value read is
    // left out, so this checks the order of the reads alone.
    EXPECT_EQ(reads[i].substr(0, 7), "R 50 " + hex2(non_vsr_rows[i].dac));
  }
  EXPECT_NE(session.screen().find("\x1b[22;2H All data ( except * ) are memoried."),
            std::string::npos);
  // Values stand in hex, right-aligned over four columns from column 30; item 0 is on screen row
  // 3, so item 1 is on row 4.
  EXPECT_NE(session.screen().find("\x1b[3;30H  ab"), std::string::npos);  // EHT
  EXPECT_NE(session.screen().find("\x1b[4;30H 3fc"), std::string::npos);  // H.SIZE
}

// The flag is not cleared on moving to another row. EHT at 200 with a limit of 200 writes 200 and
// sets at_max; the first cursor up on V.SIZE is then blocked and writes 0x40 again, and the second
// gives 0x41.
TEST(NonVsrScreen, FlagLeftByEhtIsCarriedToVSize) {
  ScreenSession session(monitor_with({{0x11, 200}, {0x06, 0x40}}));
  non_vsr_menu.cursor = 0;
  eht_limit = 200;
  // EHT up to its limit, back to the menu, down three items to V.SIZE, up twice.
  const std::string keys =
      std::string("\r") + UP + "\r" + DOWN + DOWN + DOWN + "\r" + UP + UP + "\rq";
  ASSERT_TRUE(session.run(keys, non_vsr_screen));
  EXPECT_EQ(logged_values(session.trace(), "W 10 11"), std::vector<int>{200});
  EXPECT_EQ(logged_values(session.trace(), "W 10 06"), (std::vector<int>{0x40, 0x41}));
}

// Taken as unsigned, 0xFFFF would lie above the range and be held at the maximum; a write of 0
// with at_min set shows that the check is signed.
TEST(NonVsrScreen, SignedCheckTakesAFailedReadToZero) {
  SimState state = monitor_with({{0x06, 0x80}});
  state.faults.fail_on.push_back({0x50, 0x06, 10});
  ScreenSession session(state);
  non_vsr_menu.cursor = 3;
  // "c" gives up the failed read at the bell; 0xFFFF is -1 here and is clamped to 0.
  ASSERT_TRUE(session.run(std::string("c\r") + UP + "\rq", non_vsr_screen));
  EXPECT_EQ(logged_values(session.trace(), "R 50 06"), std::vector<int>{0xFFFF});
  EXPECT_EQ(logged_values(session.trace(), "W 10 06"), std::vector<int>{0});
  EXPECT_EQ(at_min, 1);
}

TEST(NonVsrScreen, QuitWritesNoEepromByte) {
  ScreenSession session(monitor_with({{0x06, 0x80}}));
  // A copy, not a reference, so it still holds the bytes from before the run when the two are
  // compared.
  const auto before = session.monitor().state().eeprom;
  non_vsr_menu.cursor = 3;
  ASSERT_TRUE(session.run(std::string("\r") + UP + "\rQ", non_vsr_screen));
  EXPECT_TRUE(eeprom_writes(session.trace()).empty());
  EXPECT_EQ(session.monitor().state().eeprom, before);
  EXPECT_EQ(session.monitor().state().dacs[0x06], 0x81) << "the DAC keeps the edit";
}

// Nine DACs are set but seven rows are stored: 0x0A and 0x02 have no entry in the expected list.
// The start values differ from one another, so a row stored at another row's address shows up.
// V.SIZE is expected as 0x35 because the edit raises it from 0x34.
TEST(NonVsrScreen, ExitStoresTheSevenRowsInTableOrder) {
  ScreenSession session(monitor_with({{0x11, 0x31},
                                      {0x0A, 0x232},
                                      {0x05, 0x33},
                                      {0x06, 0x34},
                                      {0x00, 0x3A},
                                      {0x02, 0x36},
                                      {0x04, 0x37},
                                      {0x03, 0x38},
                                      {0x01, 0x39}}));
  non_vsr_menu.cursor = 3;
  eht_limit = 255;
  // V.SIZE one up, then "E" from the menu.
  ASSERT_TRUE(session.run(std::string("\r") + UP + "\rE", non_vsr_screen));
  const std::vector<std::string> expected = {
      "W 11 a0 0031 ok 1", "W 11 9e 0033 ok 1", "W 11 a1 0035 ok 1", "W 11 a2 003a ok 1",
      "W 11 a7 0037 ok 1", "W 11 a3 0038 ok 1", "W 11 a4 0039 ok 1",
  };
  // This prefix takes in DAC writes (0x10) as well as EEPROM writes (0x11), so once the edit's own
  // write is removed, a further DAC write during the store would fail the comparison.
  std::vector<std::string> writes = trace_lines(session.trace(), "W 1");
  writes.erase(writes.begin());  // the DAC write of the edit (command 0x10)
  EXPECT_EQ(writes, expected);
  const auto& eeprom = session.monitor().state().eeprom;
  EXPECT_EQ(eeprom[0x0A0], 0x31);
  EXPECT_EQ(eeprom[0x09E], 0x33);
  EXPECT_EQ(eeprom[0x0A1], 0x35);
  EXPECT_EQ(eeprom[0x0A2], 0x3A);
  EXPECT_EQ(eeprom[0x0A7], 0x37);
  EXPECT_EQ(eeprom[0x0A3], 0x38);
  EXPECT_EQ(eeprom[0x0A4], 0x39);
}

TEST(OtherMenu, ExitReturnsAndQuitOpensTheItem) {
  ScreenSession session(monitor_with({}));
  other_menu.cursor = 1;
  // "q" opens NON-VSR (the OTHER menu has no quit key), whose "q" comes back; "e" leaves.
  ASSERT_TRUE(session.run("qqe", other_menu_screen));
  EXPECT_NE(session.screen().find("NON-VSR MENU"), std::string::npos);
  // One opening of the NON-VSR screen makes nine DAC reads; a second opening would double them.
  EXPECT_EQ(trace_lines(session.trace(), "R 50 ").size(), 9u);

  ScreenSession again(monitor_with({}));
  ASSERT_TRUE(again.run("E", other_menu_screen));
  EXPECT_EQ(again.screen().find("NON-VSR MENU"), std::string::npos);
}

TEST(NonVsrThroughTheBinary, OtherMenuStoresTheGeometry) {
  BinaryOptions options;
  nlohmann::json dacs = nlohmann::json::array();
  // DAC n starts at 0x40 + n, so a stored byte tells which DAC it came from: 0x06 starts at 0x46,
  // and two steps up give 0x47 and 0x48.
  for (int i = 0; i < 29; ++i) dacs.push_back(0x40 + i);
  options.state = {{"dacs", dacs}};
  options.files["EHT_LMT.dat"] = "250\n";
  // Service menu on entry 1; down to "Adjust OTHER setting", then NON-VSR,
  // V.SIZE (down three) up twice, back, "E"; "e" leaves the OTHER menu and the program.
  options.input =
      std::string(DOWN) + "\r" + DOWN + "\r" + DOWN + DOWN + DOWN + "\r" + UP + UP + "\rEee";
  options.args = {"2"};
  BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(logged_values(run.trace, "W 10 06"), (std::vector<int>{0x47, 0x48}));
  EXPECT_EQ(trace_lines(run.trace, "W 11 ").size(), 7u);
  EXPECT_EQ(run.state["eeprom"][0x0A1], 0x48);
  // EHT was not edited, yet "E" stores its row too: DAC 0x11 still holds 0x51.
  EXPECT_EQ(run.state["eeprom"][0x0A0], 0x40 + 0x11);
  EXPECT_EQ(run.state["dacs"][0x06], 0x48);
}

}  // namespace
