// SPDX-License-Identifier: GPL-2.0-or-later
// SPECIAL ADJUST end to end against the simulated monitor: the menu, the video
// level procedure and the colour-tracking menu.
#include "video/special_adjust.h"

#include <gtest/gtest.h>

#include "tests/support/monitor_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"
#include "tests/support/video_monitor.h"

namespace {

using ibm_key::DOWN;
using ibm_key::RIGHT;
using ibm_key::UP;

// Runs the SPECIAL ADJUST screen; the keys must end with its "e".
ScreenRun run_special(SimState state, const std::string& keys) {
  // The session takes the state over. capture feeds it the whole key script and hands back the
  // screen text, the trace and the state the monitor ends in.
  ScreenSession session(std::move(state));
  // The menu record is a global that outlives the session, and one test leaves its cursor on item
  // 3. Starting from item 0 lets a script count its moves from R LOW LIGHT.
  tracking_menu.cursor = 0;
  return session.capture(keys, special_adjust_menu);
}

// Picks the writes of status byte 4 out of the status writes (command 0x15), in the order they
// were made. Writes to other status bytes are dropped.
std::vector<unsigned> status4_writes(const std::string& trace) {
  std::vector<unsigned> out;
  for (const LoggedCall& e : logged_calls(trace, 'W', 0x15)) {
    if (e.parameter == 4) out.push_back(e.value);
  }
  return out;
}

// 3 and 9 are blank entries; the empty answer, x and 0 fall outside 1 to 9. All five redraw the
// page, which with the first drawing makes six clears, and none of them may reach the monitor.
TEST(SpecialAdjust, DrawsItsQuestionAndRedrawsOnEveryOtherAnswer) {
  const ScreenRun run = run_special(video_state(), "3\n9\n\nx\n0\ne\n");
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(logged_calls(run.trace).empty());
  EXPECT_EQ(occurrences(run.screen, "\x1b[2J"), 6u);
  const std::string page =
      "\x1b[2J<< SPECIAL ADUST MENU >>\n\n1:Adjust VIDEO 1.0Vpp\n2:Adjust color-tracking\n"
      "3:\n4:\n5:\n6:\n7:\n8:\n9:\n\nWhat data, do you want to change ( 1 - 9  ,  e:exit ) ? -> ";
  EXPECT_EQ(run.screen.substr(0, page.size()), page);
  EXPECT_EQ(run.screen.substr(page.size(), 1 + page.size()), "\n" + page);  // "3" prints "\n"
}

// Status byte 4 before the run, and the two writes expected of it: bit 0 set on the way in, bit 0
// cleared on the way out.
struct LevelCase {
  uint8_t status4;
  std::vector<unsigned> writes;
};

class VideoLevelBit : public testing::TestWithParam<LevelCase> {};

// In the script "1" and a newline choose the entry, the next newline answers wait_return, \r ends
// the ratio loop at once and "e" leaves the screen. The contrast DAC stays at 0xFF because the
// procedure does not put it back.
TEST_P(VideoLevelBit, IsSetDuringTheProcedureAndClearedAfter) {
  SimState state = video_state();
  state.status[4] = GetParam().status4;
  const ScreenRun run = run_special(state, "1\n\n\re\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(status4_writes(run.trace), GetParam().writes);
  EXPECT_EQ(run.state.status[4], GetParam().writes.back());
  EXPECT_EQ(run.state.dacs[0x12], 0xFF);
}

// A bit that was already set is cleared all the same: 0x05 is written as 0x05 and ends as 0x04.
// 0xFE goes to 0xFF and back, which shows that the other seven bits are kept.
INSTANTIATE_TEST_SUITE_P(Cases, VideoLevelBit,
                         testing::Values(LevelCase{0x05, {0x05, 0x04}},
                                         LevelCase{0x04, {0x05, 0x04}},
                                         LevelCase{0xFE, {0xFF, 0xFE}}));

// The stored ratio at the start, the keys pressed in the loop, and the EEPROM writes expected, one
// for each key the loop reads other than Return.
struct RatioCase {
  uint8_t start;
  std::string keys;
  std::vector<unsigned> writes;
};

class VideoLevelRatio : public testing::TestWithParam<RatioCase> {};

// Contrast gets one write when the procedure opens and one more for each ratio write, so its count
// is 1 + writes.size(). For the case with four ratio writes that is five times 0xFF. No other
// EEPROM address may be written.
TEST_P(VideoLevelRatio, EveryKeyButReturnRewritesTheRatioAndContrast) {
  const RatioCase& c = GetParam();
  SimState state = video_state();
  state.eeprom[0x8A] = c.start;
  const ScreenRun run = run_special(state, "1\n\n" + c.keys + "\re\n");
  EXPECT_TRUE(run.returned);
  std::vector<unsigned> ratios;
  for (const auto& [address, value] : eeprom_writes(run.trace)) {
    EXPECT_EQ(address, 0x8Au);
    ratios.push_back(value);
  }
  EXPECT_EQ(ratios, c.writes);
  EXPECT_EQ(run.state.eeprom[0x8A], c.writes.back());
  EXPECT_EQ(dac_writes(run.trace, 0x12), std::vector<unsigned>(1 + c.writes.size(), 0xFF));
  char shown[16];
  std::snprintf(shown, sizeof shown, "\x1b[14;40H%2x", c.writes.back());
  EXPECT_NE(run.screen.rfind(shown), std::string::npos);
}

// A held value is still rewritten, so UP at 0xFF writes 0xFF. From 0x80, UP gives 0x81, x repeats
// 0x81, and two DOWNs give 0x80 and 0x7F. The raw cursor-left sequence of the last case is
// expected to count as two keys: one leaves 0x05 alone, the next steps to 0x04.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoLevelRatio,
    testing::Values(RatioCase{0xFF, UP, {0xFF}}, RatioCase{0x00, DOWN, {0x00}},
                    RatioCase{0xFE, UP + UP, {0xFF, 0xFF}},
                    RatioCase{0x80, UP + "x" + DOWN + DOWN, {0x81, 0x81, 0x80, 0x7F}},
                    RatioCase{0x05, "\x1b[D", {0x05, 0x04}}));

// goto_xy takes the column first while the escape sequence puts the row first, so goto_xy(40, 14)
// appears as 14;40. The ratio goes on row 14, FF on row 16, and the cursor is parked behind the
// bar on row 15.
TEST(VideoLevel, ShowsTheRatioAsAFraction) {
  SimState state = video_state();
  state.eeprom[0x8A] = 0xC8;
  const ScreenRun run = run_special(state, "1\n\n\re\n");
  EXPECT_NE(run.screen.find("\x1b[15;1HContrast(1.0Vpp) = Contrast(0.7Vpp) x --- "
                            "\x1b[14;40Hc8\x1b[16;40Hff\x1b[15;42H"),
            std::string::npos);
}

// The procedure reads status byte 4 twice. The first read is given up, so no bit is set and
// nothing is written; the second, on the way out, succeeds and writes 0x04 with bit 0 cleared,
// which is 0x04 again. Hence a single write.
TEST(VideoLevel, AStatusReadGivenUpIsNotWrittenBack) {
  SimState state = video_state();
  state.status[4] = 0x04;
  state.faults.fail_on.push_back({0x55, 4, 10});
  // "c" gives up at the retry prompt of the first status read.
  const ScreenRun run = run_special(state, "1\nc\n\re\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(status4_writes(run.trace), (std::vector<unsigned>{0x04}));
  EXPECT_EQ(run.state.status[4], 0x04);
}

// -- colour tracking

struct StoredDac {
  // A DAC and the EEPROM byte that its value is expected to come from.
  unsigned dac;
  unsigned address;
};
// These repeat the tables that special_adjust.cc keeps in its unnamed namespace. The writes are
// compared in sequence, so a change of order or address there has to be made here too.
constexpr StoredDac NORMAL[4] = {{0x10, 0x86}, {0x18, 0x80}, {0x1A, 0x81}, {0x19, 0x82}};
constexpr StoredDac TRACKING[4] = {{0x10, 0x88}, {0x18, 0x8B}, {0x1A, 0x8C}, {0x19, 0x8D}};

// Adds the four DAC writes (command 0x10) that setting one state should cause. The values come
// from the EEPROM as it was before the run.
void append_state(std::vector<LoggedCall>& out, const SimState& state, const StoredDac (&set)[4]) {
  for (const StoredDac& s : set) out.push_back({'W', 0x10, s.dac, state.eeprom[s.address]});
}

// Normal state, tracking state, the given edit writes, normal state again.
std::vector<LoggedCall> tracking_writes(const SimState& state, std::vector<LoggedCall> edits) {
  // Eight writes come before the edits and four after them. The last four also use the starting
  // EEPROM, so this holds only for runs that leave bytes 0x80 to 0x82 and 0x86 alone.
  std::vector<LoggedCall> out;
  append_state(out, state, NORMAL);
  append_state(out, state, TRACKING);
  out.insert(out.end(), edits.begin(), edits.end());
  append_state(out, state, NORMAL);
  return out;
}

// Looking for this title on the screen tells whether the menu was drawn at all.
const std::string TRACKING_TITLE = "<< ADJUST COLOR TRACKING MENU >>( e:exit  q:quit ) <Ver0.28>";

// The normal state is set before the question is asked, so answering n still leaves four DAC
// writes, but neither the tracking state nor a second normal state follows.
TEST(ColourTracking, NoLeavesTheNormalStateAndShowsNoMenu) {
  const SimState state = video_state();
  const ScreenRun run = run_special(state, "2\nn\ne\n");
  EXPECT_TRUE(run.returned);
  std::vector<LoggedCall> normal;
  append_state(normal, state, NORMAL);
  EXPECT_EQ(logged_calls(run.trace, 'W', 0x10), normal);
  EXPECT_NE(run.screen.find("Here, adjust LOW LIGHT at highest BRIGHTNESS level.\n\n"
                            "Are you sure ? (y/n) "),
            std::string::npos);
  EXPECT_EQ(run.screen.find(TRACKING_TITLE), std::string::npos);
}

// Only n and N turn back; any other answer goes on, an empty one included. The q is then the key
// that menu_show returns, so the menu closes without an edit and just the twelve state writes
// remain.
TEST(ColourTracking, AnEmptyAnswerIsYes) {
  const SimState state = video_state();
  const ScreenRun run = run_special(state, "2\n\nqe\n");
  EXPECT_TRUE(run.returned);
  EXPECT_NE(run.screen.find(TRACKING_TITLE), std::string::npos);
  EXPECT_EQ(logged_calls(run.trace, 'W', 0x10), tracking_writes(state, {}));
}

// The first \r picks item 0, UP raises it by one, the second \r goes back to the menu and q
// leaves. The edit starts from the 0x8B byte, since the tracking state has just put that into DAC
// 0x18.
TEST(ColourTracking, QuitWritesNoEepromAndRestoresTheNormalState) {
  const SimState state = video_state();
  const ScreenRun run = run_special(state, "2\ny\n\r" + UP + "\rqe\n");
  EXPECT_TRUE(run.returned);
  EXPECT_TRUE(eeprom_writes(run.trace).empty());
  EXPECT_EQ(logged_calls(run.trace, 'W', 0x10),
            tracking_writes(state, {{'W', 0x10, 0x18, state.eeprom[0x8B] + 1u}}));
  EXPECT_EQ(run.state.dacs[0x18], state.eeprom[0x80]);
}

// R is raised by one, G lowered by one and B only opened. All three bytes are stored on e, the
// unchanged B too. Brightness DAC 0x10 must be back at its normal byte afterwards.
TEST(ColourTracking, ExitStoresTheThreeLowLight2Values) {
  const SimState state = video_state();
  const ScreenRun run =
      run_special(state, "2\ny\n\r" + UP + "\r" + DOWN + "\r" + DOWN + "\r" + "e" + "e\n");
  EXPECT_TRUE(run.returned);
  using W = std::pair<unsigned, unsigned>;
  EXPECT_EQ(eeprom_writes(run.trace), (std::vector<W>{{0x8B, state.eeprom[0x8B] + 1u},
                                                      {0x8C, state.eeprom[0x8C] - 1u},
                                                      {0x8D, state.eeprom[0x8D]}}));
  EXPECT_EQ(run.state.dacs[0x10], state.eeprom[0x86]);
}

TEST(ColourTracking, ReadsTheThreeDacsBeforeEveryKey) {
  const SimState state = video_state();
  const ScreenRun run = run_special(state, "2\ny\n\r" + UP + UP + "\rqe\n");
  EXPECT_TRUE(run.returned);
  const auto all = logged_calls(run.trace);
  const LoggedCall r18{'R', 0x50, 0x18, 0}, r1a{'R', 0x50, 0x1A, 0}, r19{'R', 0x50, 0x19, 0};
  // The value is left out of the comparison because the wanted entries carry a placeholder 0
  // there, while a logged read may hold any DAC value.
  auto is_read = [](const LoggedCall& e, const LoggedCall& want) {
    return e.kind == want.kind && e.command == want.command && e.parameter == want.parameter;
  };
  size_t reads = 0, edits = 0;
  // An edit counts only if the three calls right before it are the reads of 0x18, 0x1A and 0x19.
  // Setting a state writes 0x10 before 0x18, so its writes of 0x18 are not counted. i >= 3 keeps
  // the look back inside the log.
  for (size_t i = 0; i < all.size(); ++i) {
    if (is_read(all[i], r18)) ++reads;
    if (all[i].kind == 'W' && all[i].command == 0x10 && all[i].parameter == 0x18 && i >= 3 &&
        is_read(all[i - 3], r18) && is_read(all[i - 2], r1a) && is_read(all[i - 1], r19)) {
      ++edits;
    }
  }
  EXPECT_EQ(reads, 1u + 3u);  // the menu, then before each of UP, UP and Return
  EXPECT_EQ(edits, 2u);
  EXPECT_EQ(run.state.dacs[0x18], state.eeprom[0x80]);
}

// UP at 0xFF and DOWN at 0x00 leave the value where it is, yet the DAC write is still made. B is
// opened and left without a key, so it adds no write.
TEST(ColourTracking, ValuesAreHeldAtFFAndZero) {
  SimState state = video_state();
  state.eeprom[0x8B] = 0xFF;
  state.eeprom[0x8C] = 0x00;
  const ScreenRun run = run_special(state, "2\ny\n\r" + UP + "\r" + DOWN + "\r" + DOWN + "\rqe\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(logged_calls(run.trace, 'W', 0x10),
            tracking_writes(state, {{'W', 0x10, 0x18, 0xFF}, {'W', 0x10, 0x1A, 0x00}}));
}

// DOWN and RIGHT bring the cursor to item 3, which is past the end of tracking_dacs. UP and DOWN
// are then dropped before the DAC write, but they still mark the menu as edited, so the next
// Return leaves the edit loop.
TEST(ColourTracking, TheBlankFourthItemIgnoresEditKeys) {
  const SimState state = video_state();
  const ScreenRun run = run_special(state, "2\ny\n" + DOWN + RIGHT + "\r" + UP + DOWN + "\rqe\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(tracking_menu.cursor, 3);
  EXPECT_EQ(logged_calls(run.trace, 'W', 0x10), tracking_writes(state, {}));
}

// The first ESC comes before any edit, so menu_select is skipped and the edit loop opens again on
// the same item; UP then makes the one write. By the second ESC the menu counts as edited, so
// menu_select runs and takes the q.
TEST(ColourTracking, EscEndsTheEditLoopAndAsFirstKeyReopensIt) {
  const SimState state = video_state();
  const ScreenRun run = run_special(state, "2\ny\n\r\x1b" + UP + "\x1bqe\n");
  EXPECT_TRUE(run.returned);
  EXPECT_EQ(logged_calls(run.trace, 'W', 0x10),
            tracking_writes(state, {{'W', 0x10, 0x18, state.eeprom[0x8B] + 1u}}));
}

// -- through the binary: the main-menu entries

struct EntryCase {
  // The program's arguments, and the keys that move the main menu from its starting entry to
  // SPECIAL ADJUST.
  std::vector<std::string> args;
  std::string keys;
};

class SpecialAdjustEntry : public testing::TestWithParam<EntryCase> {};

TEST_P(SpecialAdjustEntry, OpensFromTheMainMenu) {
  BinaryOptions options;
  options.args = GetParam().args;
  // Return opens the entry, "e" with a newline leaves SPECIAL ADJUST, and the last e ends the
  // program.
  options.input = GetParam().keys + "\re\ne";
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.screen.find("<< SPECIAL ADUST MENU >>"), std::string::npos);
}

// Five P keys go from entry 2 to entry 7. With --full-menu the entry is reached by two H keys
// instead.
INSTANTIATE_TEST_SUITE_P(Cases, SpecialAdjustEntry,
                         testing::Values(EntryCase{{"2"}, "PPPPP"},
                                         EntryCase{{"--full-menu", "2"}, "HH"}));

// Service menu entry 7, the keys of SPECIAL ADJUST (ending in its "e"), then
// "e" to leave the program.
MonitorRun run_special_binary(const SimState& state, const std::string& keys) {
  BinaryOptions options;
  options.args = {"2"};
  options.input = "PPPPP\r" + keys + "e";
  MonitorRun out = run_binary_on(state, options);
  EXPECT_EQ(out.run.exit_status, 0) << out.run.errors;
  return out;
}

// Both starting values must give the same two writes, so the bit ends cleared whether or not it
// was set before.
TEST(SpecialAdjustBinary, VideoLevelBitIsSetDuringAndClearedAfter) {
  for (const uint8_t status4 : {0x05, 0x04}) {
    SimState state = video_state();
    state.status[4] = status4;
    const MonitorRun got = run_special_binary(state, "1\n\n\re\n");
    EXPECT_EQ(status4_writes(got.run.trace), (std::vector<unsigned>{0x05, 0x04}));
    EXPECT_EQ(got.state.status[4], 0x04);
  }
}

// At the top, UP and x each write 0xFF again, and contrast gets three writes: the opening one and
// one per key. At the bottom a single DOWN writes 0x00 once.
TEST(SpecialAdjustBinary, RatioIsHeldAtItsEndsAndRewrittenAtEveryKey) {
  SimState state = video_state();
  state.eeprom[0x8A] = 0xFF;
  const MonitorRun top = run_special_binary(state, "1\n\n" + UP + "x\re\n");
  EXPECT_EQ(eeprom_writes(top.run.trace),
            (std::vector<std::pair<unsigned, unsigned>>{{0x8A, 0xFF}, {0x8A, 0xFF}}));
  EXPECT_EQ(dac_writes(top.run.trace, 0x12), (std::vector<unsigned>{0xFF, 0xFF, 0xFF}));
  state.eeprom[0x8A] = 0x00;
  const MonitorRun bottom = run_special_binary(state, "1\n\n" + DOWN + "\re\n");
  EXPECT_EQ(bottom.state.eeprom[0x8A], 0x00);
  EXPECT_EQ(eeprom_writes(bottom.run.trace).size(), 1u);
}

TEST(SpecialAdjustBinary, TrackingQuitWritesNothingAndRestoresTheNormalState) {
  const SimState state = video_state();
  const MonitorRun got = run_special_binary(state, "2\ny\n\r" + UP + UP + "\rqe\n");
  EXPECT_TRUE(eeprom_writes(got.run.trace).empty());
  // The whole EEPROM is compared, so a change at an address the tracking menu never names would
  // show as well.
  EXPECT_EQ(got.state.eeprom, state.eeprom);
  EXPECT_EQ(got.state.dacs[0x10], state.eeprom[0x86]);
  EXPECT_EQ(got.state.dacs[0x18], state.eeprom[0x80]);
  EXPECT_EQ(got.state.dacs[0x1A], state.eeprom[0x81]);
  EXPECT_EQ(got.state.dacs[0x19], state.eeprom[0x82]);
  // Three DAC reads before each of the three keys of the edit loop, and one
  // set for the menu.
  size_t reads = 0;
  // Each set of three reads has one of DAC 0x18, so counting that DAC counts the sets: one for the
  // menu and one each before UP, UP and Return make 4.
  for (const LoggedCall& e : logged_calls(got.run.trace, 'R', 0x50)) reads += e.parameter == 0x18;
  EXPECT_EQ(reads, 4u);
}

}  // namespace
