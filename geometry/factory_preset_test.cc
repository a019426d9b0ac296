// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/factory_preset.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/dac_state.h"
#include "tests/support/link_log.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"

namespace {

using ibm_key::UP;

// The timing numbers are handed out one per read, and a lone number serves repeated reads. {3, 5}
// therefore makes the input change between opening the menu and leaving it, while {3} keeps it
// steady.
SimState preset_monitor(std::vector<uint16_t> timing_numbers,
                        std::initializer_list<std::pair<int, uint16_t>> dacs = {}) {
  SimState state = with_dacs(sim_factory_default(), dacs);
  state.timing_number = std::move(timing_numbers);
  return state;
}

struct EditCase {
  const char* name;
  // Serves both as the menu cursor and as the index into preset_limits, which share one order.
  int16_t item;
  uint16_t start;
  int16_t at_max_before;  // left by another edit screen: not cleared here
  std::string keys;       // after the menu's Return, before the Return and "q"
  // One entry per edit key, since a key that changes nothing still writes the DAC.
  std::vector<int> writes;
  int16_t at_max, at_min;
};

class PresetEdit : public testing::TestWithParam<EditCase> {};

// Covers stepping, clamping and the limit flags in one run. In FlagOfAnotherScreenBlocksOnce
// at_max is 1 on entry: the first "H" cannot step, but its write of 0x40 is within limits and
// clears the flag, so the second "H" reaches 0x41. In HSizeAtMaxStillWrites the first "I" takes
// 1015 to the limit 1023, and the two blocked keys after it write 1023 again.
TEST_P(PresetEdit, StepsClampsAndWritesTheDac) {
  const EditCase& c = GetParam();
  const int dac = preset_limits[c.item].dac;
  ScreenSession session(preset_monitor({2}, {{dac, c.start}}));
  // The cursor and both flags are globals that outlive a session. They are set here so that the
  // result does not depend on which test ran before.
  preset_menu.cursor = c.item;
  at_max = c.at_max_before;
  at_min = 0;
  // Return at the first prompt, Return in the menu, the keys, Return, quit.
  ASSERT_TRUE(session.run("\n\r" + c.keys + "\rq", factory_preset_screen));
  char prefix[16];
  // The trace prints the DAC number as two lower-case hex digits, so H.SIZE, DAC 0x0A, is looked
  // up as "W 10 0a".
  std::snprintf(prefix, sizeof prefix, "W 10 %02x", dac);
  EXPECT_EQ(logged_values(session.trace(), prefix), c.writes);
  EXPECT_EQ(at_max, c.at_max);
  EXPECT_EQ(at_min, c.at_min);
  // "q" returns before the second timing read and the store, although the DAC values already
  // written stay in effect.
  EXPECT_TRUE(trace_lines(session.trace(), "W 17 ").empty()) << "q stores nothing";
}

// In the keys, "H" is cursor up (the IBM PC's second code alone); "\x1b[A" is
// a whole IBM cursor key (0x00, then 0x48).
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetEdit,
    testing::Values(EditCase{"HSize1015IncTo1023", 0, 1015, 0, "I", {1023}, 1, 0},
                    EditCase{"HSizeAtMaxStillWrites", 0, 1015, 0, "IIH", {1023, 1023, 1023}, 1, 0},
                    EditCase{"VSize10DecToZero", 2, 10, 0, "D", {0}, 0, 1},
                    EditCase{"FlagOfAnotherScreenBlocksOnce", 2, 0x40, 1, "HH", {0x40, 0x41}, 0, 0},
                    EditCase{"IbmCursorKeyWritesTwice", 3, 0x40, 0, "\x1b[A", {0x40, 0x41}, 0, 0},
                    EditCase{"FirstReturnIsAnEditKey", 3, 0x40, 0, "\r", {0x40}, 0, 0}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

// The preset limits are checked unsigned: 0xFFFF counts as 65535, lies above 255 and is clamped to
// the maximum. A signed check would see -1 and bring the value to 0 instead, as the NON-VSR screen
// does.
TEST(FactoryPreset, UnsignedCheckTakesAFailedReadToMax) {
  SimState state = preset_monitor({2}, {{0x06, 0x80}});
  state.faults.fail_on.push_back({0x50, 0x06, 10});
  ScreenSession session(state);
  preset_menu.cursor = 2;
  at_max = 0;
  at_min = 0;
  // "c" gives the failed read up: 0xFFFF lies above every max; any key brings it down to it.
  ASSERT_TRUE(session.run("\nc\rx\rq", factory_preset_screen));
  // The single write comes from "x". Loading the DACs writes nothing, and the Return after "x"
  // only goes back to the menu because editing has begun.
  EXPECT_EQ(logged_values(session.trace(), "W 10 06"), std::vector<int>{0xFF});
  EXPECT_EQ(at_max, 1);
}

// The flags belong to no item. H.POSI at 0xFF sets at_max, and V.SIZE, far from its own limit at
// 0x40, then loses its first step up; that key's write clears the flag and the second one gives
// 0x41.
TEST(FactoryPreset, FlagIsCarriedToTheNextItem) {
  ScreenSession session(preset_monitor({2}, {{0x05, 0xFF}, {0x06, 0x40}}));
  preset_menu.cursor = 1;
  at_max = 0;
  at_min = 0;
  // H.POSI up at its max, back to the menu, down to V.SIZE, up twice.
  ASSERT_TRUE(
      session.run(std::string("\n\r") + UP + "\rP\r" + UP + UP + "\rq", factory_preset_screen));
  EXPECT_EQ(logged_values(session.trace(), "W 10 05"), std::vector<int>{0xFF});
  EXPECT_EQ(logged_values(session.trace(), "W 10 06"), (std::vector<int>{0x40, 0x41}));
}

// Opening the next timing reloads the DAC values but leaves the flags alone, so a limit reached in
// one timing still holds back the first step in the next.
TEST(FactoryPreset, FlagIsCarriedIntoTheNextTiming) {
  ScreenSession session(preset_monitor({2}, {{0x05, 0xFF}, {0x06, 0x40}}));
  preset_menu.cursor = 1;
  at_max = 0;
  at_min = 0;
  // H.POSI up at its max and stored; "y"; in the next timing V.SIZE up twice.
  const std::string keys = std::string("\n\r") + UP + "\re" + "y\n" + "\nP\r" + UP + UP + "\rq";
  ASSERT_TRUE(session.run(keys, factory_preset_screen));
  // Only the first timing is left with "e"; the second ends with "q" and is not stored.
  EXPECT_EQ(trace_lines(session.trace(), "W 17 ").size(), 1u);
  EXPECT_EQ(logged_values(session.trace(), "W 10 05"), std::vector<int>{0xFF});
  // The first step of the new timing still finds the flag of the last one.
  EXPECT_EQ(logged_values(session.trace(), "W 10 06"), (std::vector<int>{0x40, 0x41}));
}

// Checks both sides of the boundary: 8 is the first number refused and 7 the last one accepted.
// The refusal comes before the DACs are loaded, so no DAC read may appear for 8.
TEST(FactoryPreset, ReadsTheEightDacsOnlyForAPresetTiming) {
  ScreenSession session(preset_monitor({8}));
  ASSERT_TRUE(session.run("\n\nn\n", factory_preset_screen));
  EXPECT_NE(session.screen().find("It's not PRESET timing !!   Check your timing !!! \n"
                                  "   Hit RETURN key.\n"),
            std::string::npos);
  EXPECT_NE(session.screen().find("Another timing adjust ? (y/n) "), std::string::npos);
  EXPECT_TRUE(trace_lines(session.trace(), "R 50 ").empty());

  ScreenSession preset(preset_monitor({7}));
  ASSERT_TRUE(preset.run("\nq", factory_preset_screen));
  EXPECT_EQ(trace_lines(preset.trace(), "R 50 ").size(), 8u);
  EXPECT_EQ(preset.screen().find("Another timing adjust"), std::string::npos)
      << "q returns at once";
}

// A given-up read leaves 0xFFFF, which is -1 when compared as a signed number and so falls below
// the limit of 8. The eight DAC reads show that the menu was opened.
TEST(FactoryPreset, GivenUpTimingNumberCountsAsAPreset) {
  SimState state = preset_monitor({2});
  state.faults.fail_on.push_back({0x57, std::nullopt, 10});
  ScreenSession session(state);
  ASSERT_TRUE(session.run("\ncq", factory_preset_screen));
  EXPECT_EQ(trace_lines(session.trace(), "R 50 ").size(), 8u);
}

// The number is read again at "e" because the monitor stores under whatever timing it sees then:
// adjustments made for timing 3 would land in timing 5. After the warning the screen returns to
// the main menu without asking for another timing.
TEST(FactoryPreset, ChangedTimingBlocksTheStore) {
  ScreenSession session(preset_monitor({3, 5}));
  ASSERT_TRUE(session.run("\ne\n", factory_preset_screen));
  EXPECT_NE(session.screen().find("<< WARNING !! >>   Don't change Preset timing !! \n"),
            std::string::npos);
  EXPECT_TRUE(trace_lines(session.trace(), "W 17 ").empty());
  EXPECT_EQ(session.screen().find("Another timing adjust"), std::string::npos);
}

// Nothing was edited here, yet "E" stores all the same. The two timing reads are the one on
// opening and the one that guards the store. Capital "E" and "N" work like the small letters.
TEST(FactoryPreset, SameTimingIsStoredByTheMonitor) {
  ScreenSession session(preset_monitor({3}));
  ASSERT_TRUE(session.run("\nEN\n", factory_preset_screen));
  EXPECT_EQ(trace_lines(session.trace(), "W 17 "), std::vector<std::string>{"W 17 00 0000 ok 1"});
  EXPECT_EQ(trace_lines(session.trace(), "R 57 ").size(), 2u);
}

TEST(FactoryPreset, AnyAnswerButNoStartsTheNextTiming) {
  // An empty line, "y" and any other text go on; "n" stops.
  ScreenSession session(preset_monitor({1, 1, 8, 4, 4}));
  ASSERT_TRUE(
      session.run("\ne\n"
                  "\n\ny\n"
                  "\ne\nmaybe\n"
                  "\nq",
                  factory_preset_screen));
  EXPECT_EQ(occurrences(session.screen(), "Input any PRESET timing that you want to adjust. \n"),
            4u);
  // Timing 1 and timing 4 are each read twice with the same result and stored. Timing 8 is refused
  // after a single read, and the fourth round ends without a store.
  EXPECT_EQ(trace_lines(session.trace(), "W 17 ").size(), 2u);
}

struct EraseCase {
  const char* answer;
  bool erases;
};

class ClearUserPresets : public testing::TestWithParam<EraseCase> {};

// Checks the erase twice, by the writes in the trace and by the EEPROM contents, so that a stray
// write outside the area and the markers is caught as well.
TEST_P(ClearUserPresets, ErasesOnlyOnYes) {
  SimState state = sim_factory_default();
  // Since 7 is odd, any 256 neighbouring addresses get different values, which makes a shifted or
  // copied byte stand out.
  for (int a = 0; a < SIM_EEPROM_SIZE; ++a) state.eeprom[a] = static_cast<uint8_t>(a * 7);
  const auto before = state.eeprom;
  ScreenSession session(state);
  ASSERT_TRUE(session.run(GetParam().answer, clear_user_presets));
  EXPECT_NE(session.screen().find("Erase All 'User Preset DATA' .  Okay ? (y/n) "),
            std::string::npos);
  const auto& after = session.monitor().state().eeprom;
  std::vector<std::string> writes;
  // The short prefix takes in all commands from 0x10 to 0x1f, so the count below also rules out
  // DAC, status and preset store writes.
  for (const std::string& line : trace_lines(session.trace(), "W 1")) writes.push_back(line);
  if (!GetParam().erases) {
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(after, before);
    return;
  }
  // 0x1C0 to 0x282 inclusive is 195 bytes, and the four marker words take two byte writes each.
  ASSERT_EQ(writes.size(), 195u + 8u);
  for (int i = 0; i < 195; ++i) {
    const int address = 0x1C0 + i;
    char expected[32];
    // The command carries the upper part of the address and the index its low byte: 0x1FF goes out
    // as "W 12 ff" and 0x200 as "W 13 00".
    std::snprintf(expected, sizeof expected, "W %02x %02x 00ff ok 1", address < 0x200 ? 0x12 : 0x13,
                  address & 0xFF);
    EXPECT_EQ(writes[i], expected);
  }
  // The markers must come after the whole area is erased. Words go out high byte first, so 0x0123
  // at 0x039 becomes 01 at 0x39 and 23 at 0x3a.
  const std::vector<std::string> markers(writes.begin() + 195, writes.end());
  EXPECT_EQ(markers,
            (std::vector<std::string>{"W 11 39 0001 ok 1", "W 11 3a 0023 ok 1", "W 11 3b 0045 ok 1",
                                      "W 11 3c 0067 ok 1", "W 11 3d 0089 ok 1", "W 11 3e 00ab ok 1",
                                      "W 11 3f 00cd ok 1", "W 11 40 00ef ok 1"}));
  // Addresses 0x039 to 0x040 fall through both branches here; they hold the markers and are
  // compared below.
  for (int a = 0; a < SIM_EEPROM_SIZE; ++a) {
    if (a >= 0x1C0 && a <= 0x282) {
      EXPECT_EQ(after[a], 0xFF) << a;
    } else if (a < 0x039 || a > 0x040) {
      EXPECT_EQ(after[a], before[a]) << a;
    }
  }
  // The end of the range is exclusive, so 0x41 takes in the last marker byte at 0x40.
  const std::vector<uint8_t> marker_bytes(after.begin() + 0x39, after.begin() + 0x41);
  EXPECT_EQ(marker_bytes, (std::vector<uint8_t>{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
}

// Only an answer starting with "y" or "Y" erases; an empty line or other text counts as no. The
// question about another timing leans the other way and goes on unless told "n".
INSTANTIATE_TEST_SUITE_P(Answers, ClearUserPresets,
                         testing::Values(EraseCase{"Y\n", true}, EraseCase{"yes\n", true},
                                         EraseCase{"n\n", false}, EraseCase{"\n", false},
                                         EraseCase{"ok\n", false}));

TEST(FactoryPresetThroughTheBinary, RefusesANonPresetThenStoresTheNextTiming) {
  BinaryOptions options;
  options.state = {{"timing_number", {9, 2}}};
  options.state["dacs"] = std::vector<int>(29, 0x40);
  // One step up from 0x1FF gives 0x200, which changes both bytes of the ten-bit value, so a lost
  // or swapped byte would show in the stored record.
  options.state["dacs"][0x0A] = 0x1FF;
  // Service menu on entry 1; down two to "Adjust Factory preset". Timing 9:
  // the refusal, Return, an empty answer goes on. Timing 2: H.SIZE up once,
  // back, "e" stores; "n" ends; "e" leaves the program.
  options.input = std::string("PP\r") + "\n" + "\n" + "\n" + "\n" + "\r" + UP + "\re" + "n\n" + "e";
  options.args = {"2"};
  BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.screen.find("It's not PRESET timing !!   Check your timing !!! \n"),
            std::string::npos);
  EXPECT_EQ(occurrences(run.screen, "Another timing adjust ? (y/n) "), 2u);
  // One read for the refused timing 9, then two for timing 2: on opening and before the store.
  EXPECT_EQ(trace_lines(run.trace, "R 57 ").size(), 3u);
  EXPECT_EQ(trace_lines(run.trace, "R 50 ").size(), 8u) << "only the preset timing is adjusted";
  EXPECT_EQ(logged_values(run.trace, "W 10 0a"), std::vector<int>{0x200});
  EXPECT_EQ(trace_lines(run.trace, "W 17 "), std::vector<std::string>{"W 17 00 0000 ok 1"});
  // The monitor keeps the adjusted H.SIZE as timing 2's data (its record at 0x120).
  const auto& e = run.state["eeprom"];
  // The value is kept high byte first, so 0x200 is stored as 02 followed by 00.
  EXPECT_EQ(e[0x124].get<int>() << 8 | e[0x125].get<int>(), 0x200);
}

// No DAC is touched in this run: a changed input alone is enough to block the store.
TEST(FactoryPresetThroughTheBinary, AChangedTimingSendsNoStore) {
  BinaryOptions options;
  options.state = {{"timing_number", {3, 4}}};
  // Timing 3 at the start, 4 at "e": the warning, Return, back to the main menu.
  options.input = std::string("PP\r") + "\n" + "e" + "\n" + "e";
  options.args = {"2"};
  BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.screen.find("<< WARNING !! >>   Don't change Preset timing !! \n"),
            std::string::npos);
  EXPECT_TRUE(trace_lines(run.trace, "W 17 ").empty());
  EXPECT_EQ(run.screen.find("Another timing adjust"), std::string::npos);
}

TEST(ClearUserPresetsThroughTheBinary, ErasesTheAreaAndWritesTheMarkers) {
  BinaryOptions options;
  // 0x11 differs from the erased value 0xFF and from the marker bytes checked below, so untouched
  // and written bytes can be told apart.
  options.state = {{"eeprom", std::vector<int>(SIM_EEPROM_SIZE, 0x11)}};
  // Service menu on entry 1; down three to "Clear User preset"; yes; leave.
  options.input = "PPP\ry\ne";
  options.args = {"2"};
  BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto& e = run.state["eeprom"];
  for (int a = 0x1C0; a <= 0x282; ++a) EXPECT_EQ(e[a], 0xFF) << a;
  // The bytes just before and just after the area must keep their fill value, which catches a loop
  // that runs one address too far at either end.
  EXPECT_EQ(e[0x1BF], 0x11);
  EXPECT_EQ(e[0x283], 0x11);
  EXPECT_EQ(e[0x039], 0x01);
  EXPECT_EQ(e[0x040], 0xEF);
  // The area crosses a 256-byte boundary: 64 writes up to 0x1FF use command 0x12 and 131 from
  // 0x200 on use 0x13. The markers use 0x11 and are not counted here.
  EXPECT_EQ(trace_lines(run.trace, "W 12 ").size() + trace_lines(run.trace, "W 13 ").size(), 195u);
}

}  // namespace
