// SPDX-License-Identifier: GPL-2.0-or-later
// VIDEO MENU2 and the restore of both video menus, end to end against the
// simulated monitor.
#include <gtest/gtest.h>

#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/video_monitor.h"
#include "video/video_menus.h"

namespace {

using ibm_key::DOWN;
using ibm_key::UP;

// Runs either video menu against a simulated monitor and compares the order of its DAC writes with
// the EEPROM bytes that should feed them. A MENU2 run has a fixed shape that the tests index into:
// four writes on opening, four more when Return picks an entry of another colour group, one for
// each edit key, and four for the restore on exit. Expected values come from the state before the
// run, which the tests keep as their own copy. Both cursors are reset here because the menu
// records are globals and would carry a position from one test into the next.
ScreenRun run_screen(void (*screen)(), SimState state, const std::string& keys) {
  ScreenSession session(std::move(state));
  video_menu1.cursor = 0;
  video_menu2.cursor = 0;
  return session.capture(keys, screen);
}

std::vector<LoggedCall> dac_exchanges(const std::string& trace) {
  return logged_calls(trace, 'W', 0x10);
}

// The four ABL and sub-contrast writes that the given EEPROM bytes feed.
std::vector<LoggedCall> colour_writes(const SimState& state, std::array<unsigned, 4> bytes) {
  // ABL, then R, G and B sub-contrast, in the order of the parameter table. The DAC numbers are
  // not ascending (G is 0x15, B is 0x14), and the comparisons depend on this order.
  const unsigned dacs[4] = {0x1B, 0x13, 0x15, 0x14};
  std::vector<LoggedCall> out;
  for (int i = 0; i < 4; ++i) out.push_back({'W', 0x10, dacs[i], state.eeprom[bytes[i]]});
  return out;
}

// bytes lists the EEPROM addresses for ABL, R, G and B. Group c uses 0x90 + c and the three bytes
// from 0x71 + 3c, so group 3 has 0x93 and 0x7A to 0x7C.
struct OpenCase {
  uint8_t colour_temp;
  std::array<unsigned, 4> bytes;
};

class Menu2Open : public testing::TestWithParam<OpenCase> {};

TEST_P(Menu2Open, LoadsTheGroupOfTheCurrentColourTemperature) {
  const OpenCase& c = GetParam();
  const SimState state = video_state(c.colour_temp);
  const ScreenRun run = run_screen(video_menu2_run, state, "q");
  EXPECT_TRUE(run.returned);
  const auto writes = dac_exchanges(run.trace);
  ASSERT_GE(writes.size(), 4u);
  // Just the first four writes count here; the restore on q follows and can use other bytes, as it
  // does for USER.
  EXPECT_EQ(std::vector<LoggedCall>(writes.begin(), writes.begin() + 4),
            colour_writes(state, c.bytes));
}

// USER and the values that name no colour temperature open with group 0.
INSTANTIATE_TEST_SUITE_P(Cases, Menu2Open,
                         testing::Values(OpenCase{0, {0x90, 0x71, 0x72, 0x73}},
                                         OpenCase{1, {0x91, 0x74, 0x75, 0x76}},
                                         OpenCase{3, {0x93, 0x7A, 0x7B, 0x7C}},
                                         OpenCase{4, {0x90, 0x71, 0x72, 0x73}},
                                         OpenCase{6, {0x90, 0x71, 0x72, 0x73}}));

// status0 is the whole status byte, with the colour temperature in its upper half: 0x20 means 2.
// bytes are the addresses the restore must read.
struct RestoreCase {
  const char* what;
  void (*screen)();
  std::string keys;
  uint8_t status0;
  std::array<unsigned, 4> bytes;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.what; }

class VideoRestore : public testing::TestWithParam<RestoreCase> {};

TEST_P(VideoRestore, EveryExitSetsTheColourDacsOfTheCurrentColourTemperature) {
  const RestoreCase& c = GetParam();
  SimState state = video_state();
  state.status[0] = c.status0;
  const ScreenRun run = run_screen(c.screen, state, c.keys);
  EXPECT_TRUE(run.returned);
  // The last four DAC writes are the restore.
  const auto writes = dac_exchanges(run.trace);
  ASSERT_GE(writes.size(), 4u);
  // The expected bytes come from the state before the run. That also holds for the e cases,
  // because nothing was edited and the save writes the same colour values back.
  EXPECT_EQ(std::vector<LoggedCall>(writes.end() - 4, writes.end()), colour_writes(state, c.bytes));
  EXPECT_EQ(run.state.dacs[0x1B], state.eeprom[c.bytes[0]]);
  EXPECT_EQ(run.state.dacs[0x14], state.eeprom[c.bytes[3]]);
}

// MENU1 needs two newlines after e for its questions, while MENU2 asks none. 0x25 must act like
// 0x20. USER, 0x40, has its own sub-contrast bytes 0x7D to 0x7F but shares the ABL byte of group
// 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRestore,
    testing::Values(
        RestoreCase{"menu1 q, temp 2", video_menu1_run, "q", 0x20, {0x92, 0x77, 0x78, 0x79}},
        RestoreCase{"menu1 e, temp 2", video_menu1_run, "e\n\n", 0x20, {0x92, 0x77, 0x78, 0x79}},
        RestoreCase{"menu2 q, temp 2", video_menu2_run, "q", 0x20, {0x92, 0x77, 0x78, 0x79}},
        RestoreCase{"menu2 e, temp 2", video_menu2_run, "e", 0x20, {0x92, 0x77, 0x78, 0x79}},
        RestoreCase{"language bits ignored", video_menu1_run, "q", 0x25, {0x92, 0x77, 0x78, 0x79}},
        RestoreCase{"USER: reference ABL, USER sub-contrast",
                    video_menu2_run,
                    "q",
                    0x40,
                    {0x90, 0x7D, 0x7E, 0x7F}},
        RestoreCase{
            "status 5 names none: reference", video_menu1_run, "q", 0x50, {0x90, 0x71, 0x72, 0x73}},
        RestoreCase{"status 7 names none: reference",
                    video_menu2_run,
                    "e",
                    0x70,
                    {0x90, 0x71, 0x72, 0x73}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The letter both moves the cursor and starts the edit, so no Return precedes UP. The step starts
// from the stored value of entry 10, although the monitor still shows group 0.
TEST(Menu2, LetterAMovesToEntry10AndEditsItWithoutLoadingItsGroup) {
  const SimState state = video_state(0);
  const ScreenRun run = run_screen(video_menu2_run, state, "a" + UP + "\rq");
  EXPECT_TRUE(run.returned);
  // Entry 10 is G SUBCONT of colour temperature 2 (DAC 0x15, byte 0x78).
  EXPECT_EQ(
      dac_writes(run.trace, 0x15),
      (std::vector<unsigned>{state.eeprom[0x72], state.eeprom[0x78] + 1u, state.eeprom[0x72]}));
  // Opening and restore only. Loading group 2 would have put a third write, from byte 0x92,
  // between them.
  EXPECT_EQ(dac_writes(run.trace, 0x1B),
            (std::vector<unsigned>{state.eeprom[0x90], state.eeprom[0x90]}));
}

// Entry 10 belongs to group 10 / 4 = 2, while the menu opened on group 0, so Return must send all
// four DACs of group 2 before the first edit key acts.
TEST(Menu2, ReturnOnAnotherGroupLoadsItFirst) {
  const SimState state = video_state(0);
  std::string to_entry_10;
  for (int i = 0; i < 10; ++i) to_entry_10 += DOWN;
  const ScreenRun run = run_screen(video_menu2_run, state, to_entry_10 + "\r" + UP + "\rq");
  EXPECT_TRUE(run.returned);
  const auto writes = dac_exchanges(run.trace);
  // Opening, group load, one step, restore. The exact total shows that neither Return adds a write
  // beyond the group load.
  ASSERT_EQ(writes.size(), 4u + 4u + 1u + 4u);
  EXPECT_EQ(std::vector<LoggedCall>(writes.begin() + 4, writes.begin() + 8),
            colour_writes(state, {0x92, 0x77, 0x78, 0x79}));
  EXPECT_EQ(writes[8], (LoggedCall{'W', 0x10, 0x15, state.eeprom[0x78] + 1u}));
}

// The loaded group follows the monitor and not the cursor: with colour temperature 2 the menu
// opens on group 2 while the cursor stands on entry 0. Entry 9 is in that group, so Return has
// nothing to load.
TEST(Menu2, ReturnOnTheLoadedGroupWritesNothingBeforeTheEdit) {
  const SimState state = video_state(2);
  std::string to_entry_9;
  for (int i = 0; i < 9; ++i) to_entry_9 += DOWN;
  const ScreenRun run = run_screen(video_menu2_run, state, to_entry_9 + "\r" + UP + "\rq");
  const auto writes = dac_exchanges(run.trace);
  ASSERT_EQ(writes.size(), 4u + 1u + 4u);
  EXPECT_EQ(writes[4], (LoggedCall{'W', 0x10, 0x13, state.eeprom[0x77] + 1u}));
}

// One Return opens the entry, and a second one straight after it counts as an edit key that sends
// the value unchanged. A Return ends the edit only once another key has been handled.
TEST(Menu2, TheFirstReturnIsAnEditKeyNotAWayBack) {
  const SimState state = video_state(0);
  const ScreenRun run = run_screen(video_menu2_run, state, "\r\r" + UP + "\rq");
  EXPECT_TRUE(run.returned);
  // Opening, the first Return's unchanged write, the step, the restore on q.
  const unsigned abl = state.eeprom[0x90];
  EXPECT_EQ(dac_writes(run.trace, 0x1B), (std::vector<unsigned>{abl, abl, abl + 1, abl}));
}

TEST(Menu2, SaveStoresEveryColourTemperatureAndTheSharedEntries) {
  const SimState state = video_state(0);
  // Down 13 times: entry 13, R SUBCONT of colour temperature 3.
  std::string keys;
  for (int i = 0; i < 13; ++i) keys += DOWN;
  const ScreenRun run = run_screen(video_menu2_run, state, keys + "\r" + "I" + "\re");
  EXPECT_TRUE(run.returned);
  std::vector<unsigned> addresses;
  for (const auto& [address, value] : eeprom_writes(run.trace)) addresses.push_back(address);
  // Four groups of four, then the shared entries. CONTRAST and BRIGHTNESS have no address here
  // because they are not stored, and 0xA8 appears twice for its two bit fields.
  EXPECT_EQ(addresses, (std::vector<unsigned>{0x90, 0x71, 0x72, 0x73, 0x91, 0x74, 0x75, 0x76,
                                              0x92, 0x77, 0x78, 0x79, 0x93, 0x7A, 0x7B, 0x7C,
                                              0x80, 0x81, 0x82, 0xA6, 0xA8, 0xA8}));
  EXPECT_EQ(run.state.eeprom[0x7A], state.eeprom[0x7A] + 16);
  EXPECT_NE(run.screen.find("\x1b[22;2H All data ( except * ) are memoried."), std::string::npos);
}

}  // namespace
