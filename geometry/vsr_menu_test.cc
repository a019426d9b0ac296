// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/vsr_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/data_files.h"
#include "tests/support/dac_state.h"
#include "tests/support/link_log.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"

namespace {

using ibm_key::DOWN;
using ibm_key::UP;

// Checks the VSR menu code in layers: the timing window, the INTP edit loop, the interpolation of
// rows 1 and 2, and then the menu and the whole program. A test seeds the simulated monitor with
// counts, DAC values and 13-byte EEPROM rows, builds a ScreenSession, sets the global reference
// timings, and runs one function with scripted keys. It then reads the result from the link trace,
// the screen text and the EEPROM. Counts given as a list are used up one per measurement, while a
// single count serves for repeated measurements.
void set_references(std::array<float, 4> fh, std::array<float, 4> fv) {
  for (int i = 0; i < 4; ++i) {
    vsr_ref_fh[i] = fh[i];
    vsr_ref_fv[i] = fv[i];
  }
}

// The fields of a VSR row that the tests seed and read back.
struct Row {
  uint16_t fh_count;
  uint16_t h_size;
  uint8_t drive_b, duty, v_pcc, corner;
};

// Writes a row in the EEPROM layout: the fH count high byte first in bytes 0 and 1, the top two
// bits of H.SIZE in bits 5-4 of byte 4, its low eight bits in byte 5. For 0x2A5 that puts 0x20
// into byte 4 and 0xA5 into byte 5. The mask 0xCF keeps the other bits of byte 4, and bytes 2, 3,
// 6, 11 and 12 are not touched.
void put_row(SimState& state, int row, const Row& r) {
  auto& e = state.eeprom;
  const int base = 13 * row;
  e[base] = r.fh_count >> 8;
  e[base + 1] = r.fh_count & 0xFF;
  e[base + 4] = static_cast<uint8_t>((e[base + 4] & 0xCF) | ((r.h_size >> 4) & 0x30));
  e[base + 5] = r.h_size & 0xFF;
  e[base + 7] = r.drive_b;
  e[base + 8] = r.duty;
  e[base + 9] = r.v_pcc;
  e[base + 10] = r.corner;
}

// The reverse of the H.SIZE packing in put_row: 0xEF in byte 4 gives 2 from bits 5-4, and with
// 0xA5 in byte 5 the result is 0x2A5.
uint16_t h_size_of(const std::array<uint8_t, SIM_EEPROM_SIZE>& e, int row) {
  return static_cast<uint16_t>(((e[13 * row + 4] >> 4) & 3) << 8 | e[13 * row + 5]);
}

SimState blank_rows() {
  SimState state = sim_factory_default();
  // Four rows of 13 bytes are 52 bytes. Zeroing them makes the fH counts 0, which vsr_interpolate
  // takes as rows never saved, so a test has to put rows 0 and 3 in place before a line exists.
  std::fill(state.eeprom.begin(), state.eeprom.begin() + 52, 0);
  return state;
}

// --- the timing window ---

struct WindowCase {
  const char* name;
  // The window runs from 0.91 to 1.1 times the reference, so 32 kHz accepts 29.12 to 35.2. With
  // references of 0 it shrinks to 0 alone, which a missing signal meets and a real one does not.
  float ref_fh, ref_fv;
  // A lower count is a higher frequency: 8000 is 32 kHz and 4000 is 64 kHz. 0x8000 has only the
  // bit that is masked off, so it becomes a count of 0 and a frequency of 0.
  uint16_t fh_count, fv_count;
  const char* warning;  // nullptr: the input is accepted
};

class TimingWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(TimingWindow, PromptWarnsAndMatchesAgree) {
  const WindowCase& c = GetParam();
  SimState state = sim_factory_default();
  state.fh_count = {c.fh_count};
  state.fv_count = {c.fv_count};
  ScreenSession session(state);
  set_references({c.ref_fh, 0, 0, 0}, {c.ref_fv, 0, 0, 0});
  bool prompt = false;
  // The first Return starts the measurement and the second closes a warning; with an accepted
  // input the prompt returns before it reads the second.
  ASSERT_TRUE(session.run("\n\n", [&] { prompt = vsr_timing_prompt(0); }));
  EXPECT_EQ(prompt, c.warning == nullptr);
  const std::string& screen = session.screen();
  for (const char* warning :
       {"<< WARNING !! >>  Horiz. sync Error !! \n", "<< WARNING !! >>  Vert. sync Error !! \n"}) {
    // Both texts are looked for in every case, so when both frequencies are out the vertical
    // warning must be absent, not just the horizontal one present.
    const bool expected = c.warning && std::string(warning).find(c.warning) != std::string::npos;
    EXPECT_EQ(screen.find(warning) != std::string::npos, expected) << warning;
  }
  bool matches = false;
  // Given no keys, because the silent test must neither prompt nor wait; it measures the same
  // counts again and has to agree with the prompt.
  ASSERT_TRUE(session.run("", [&] { matches = vsr_timing_matches(0); }));
  EXPECT_EQ(matches, prompt);
}

// The bound cases use references whose product with 1.1 or 0.91, in 32-bit
// floats, is exactly the frequency of a whole count.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimingWindow,
    testing::Values(WindowCase{"NoReferencesAnySignalFails", 0, 0, 8000, 16667, "Horiz"},
                    WindowCase{"NoReferencesNoSignalPasses", 0, 0, 0x8000, 0x8000, nullptr},
                    WindowCase{"InsidePasses", 32, 60, 8000, 16667, nullptr},
                    WindowCase{"ExactlyHighHorizontalPasses", 20.37f, 60, 11425, 16667, nullptr},
                    WindowCase{"AboveHighHorizontalFails", 20.37f, 60, 11424, 16667, "Horiz"},
                    WindowCase{"ExactlyLowHorizontalPasses", 56.23f, 60, 5003, 16667, nullptr},
                    WindowCase{"BelowLowHorizontalFails", 56.23f, 60, 5004, 16667, "Horiz"},
                    WindowCase{"ExactlyHighVerticalPasses", 32, 41.10f, 8000, 22119, nullptr},
                    WindowCase{"AboveHighVerticalFails", 32, 41.10f, 8000, 22118, "Vert"},
                    WindowCase{"ExactlyLowVerticalPasses", 32, 55.08f, 8000, 19951, nullptr},
                    WindowCase{"BelowLowVerticalFails", 32, 55.08f, 8000, 19952, "Vert"},
                    WindowCase{"BothOutWarnsHorizontalOnly", 32, 60, 4000, 8000, "Horiz"},
                    WindowCase{"ZeroVerticalCountFails", 32, 60, 8000, 0x8000, "Vert"}),
    [](const testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

TEST(VsrTimingPrompt, ShowsTheReferenceTiming) {
  SimState state = sim_factory_default();
  state.fh_count = {4000};
  state.fv_count = {13333};
  ScreenSession session(state);
  set_references({32, 0, 0, 64}, {60, 0, 0, 75});
  // Row 3 is used so that a prompt that showed row 0 would print 32 and 60. The counts 4000 and
  // 13333 are 64 kHz and 75 Hz, so no warning asks for another Return.
  ASSERT_TRUE(session.run("\n", [] { vsr_timing_prompt(3); }));
  EXPECT_NE(session.screen().find("fH=(   64.00kHz)  fV=(75.0Hz) \n"
                                  "Please input 'THIS' timing . Then HIT RETURN key !!"),
            std::string::npos);
  // The counts are read only after the Return.
  EXPECT_EQ(trace_lines(session.trace(), "R 58 ").size(), 1u);
}

// --- the INTP edit loop ---

SimState matching_row0(std::initializer_list<std::pair<int, uint16_t>> dacs) {
  SimState state = with_dacs(blank_rows(), dacs);
  // 32 kHz, and about 60 Hz below: inside the window only if the caller also sets references near
  // these for the row it opens. Otherwise the prompt refuses and the edit loop is not reached.
  state.fh_count = {8000};
  state.fv_count = {16667};
  return state;
}

// One key pressed in the edit loop: entry indexes both intp_params and the INTP menu, and expected
// is the one value written, even where the key changes nothing.
struct StepCase {
  const char* name;
  int16_t entry;
  uint16_t start;
  std::string key;
  uint16_t expected;
};

class IntpStep : public testing::TestWithParam<StepCase> {};

TEST_P(IntpStep, StepsTheFreshDacValue) {
  const StepCase& c = GetParam();
  const int dac = intp_params[c.entry].dac;
  ScreenSession session(matching_row0({{dac, c.start}}));
  set_references({32, 0, 0, 0}, {60, 0, 0, 0});
  intp_menu.cursor = c.entry;
  // Return at the prompt; the menu's Return opens the edit loop; key; Return; quit.
  ASSERT_TRUE(session.run(std::string("\n\r") + c.key + "\rq", [] { intp_adjust(0); }));
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "W 10 %02x", dac);
  // One write in total: the key under test counts as the first edit, so the Return after it ends
  // the loop without writing, and q leaves without saving.
  EXPECT_EQ(logged_values(session.trace(), prefix), std::vector<int>{c.expected});
  EXPECT_EQ(session.monitor().state().dacs[dac], c.expected);
}

// The cases sit on both sides of the clamps. "I" goes to the top when the value is above top - 16:
// 0xEF still adds 16 to reach 0xFF, while 0xF0 is clamped. "D" gives 0 below 16, so 0x0F is
// clamped and 0x10 subtracts to 0. H.SIZE is 10 bits wide, so 0xFF plus 16 is 0x10F, and 0x3F5
// stops at 0x3FF.
INSTANTIATE_TEST_SUITE_P(Cases, IntpStep,
                         testing::Values(StepCase{"F5IncGivesFF", 0, 0xF5, "I", 0xFF},
                                         StepCase{"F0IncGivesFF", 0, 0xF0, "I", 0xFF},
                                         StepCase{"EFIncGivesFF", 1, 0xEF, "i", 0xFF},
                                         StepCase{"EEIncGivesFE", 1, 0xEE, "I", 0xFE},
                                         StepCase{"FFUpStaysFF", 3, 0xFF, UP, 0xFF},
                                         StepCase{"HSizeUpReaches3FF", 2, 0x3FE, UP, 0x3FF},
                                         StepCase{"HSizeUpStaysAt3FF", 2, 0x3FF, UP, 0x3FF},
                                         StepCase{"HSizeIncStopsAt3FF", 2, 0x3F5, "I", 0x3FF},
                                         StepCase{"HSizeIncPastFF", 2, 0xFF, "I", 0x10F},
                                         StepCase{"0FDecGivesZero", 4, 0x0F, "D", 0},
                                         StepCase{"10DecGivesZero", 4, 0x10, "d", 0},
                                         StepCase{"11DecGivesOne", 4, 0x11, "D", 1},
                                         StepCase{"ZeroDownStaysZero", 4, 0, DOWN, 0},
                                         StepCase{"OtherKeyRewritesTheValue", 4, 0x42, "x", 0x42}),
                         [](const testing::TestParamInfo<StepCase>& info) {
                           return info.param.name;
                         });

TEST(IntpAdjust, EveryKeyReadsTheDacBeforeWritingIt) {
  ScreenSession session(matching_row0({{0x0A, 0x200}}));
  set_references({32, 0, 0, 0}, {60, 0, 0, 0});
  intp_menu.cursor = 2;
  ASSERT_TRUE(session.run(std::string("\n\r") + UP + UP + "\rq", [] { intp_adjust(0); }));
  std::vector<std::string> dac_lines;
  for (const std::string& line : trace_lines(session.trace(), "")) {
    // Reads and writes go into one list to keep their order. The first read is the load of the
    // menu values on opening; after it each cursor up must show a read and then a write of that
    // value plus one.
    if (line.rfind("R 50 0a", 0) == 0 || line.rfind("W 10 0a", 0) == 0) dac_lines.push_back(line);
  }
  EXPECT_EQ(dac_lines,
            (std::vector<std::string>{"R 50 0a 0200 ok 1", "R 50 0a 0200 ok 1", "W 10 0a 0201 ok 1",
                                      "R 50 0a 0201 ok 1", "W 10 0a 0202 ok 1"}));
}

// After the prompt's Return, the first carriage return picks the menu item, the second is the edit
// key that writes 0x42 unchanged, and the third goes back to the menu, where q leaves.
TEST(IntpAdjust, FirstReturnRewritesTheValueSecondGoesBack) {
  ScreenSession session(matching_row0({{0x02, 0x42}}));
  set_references({32, 0, 0, 0}, {60, 0, 0, 0});
  intp_menu.cursor = 3;
  ASSERT_TRUE(session.run("\n\r\r\rq", [] { intp_adjust(0); }));
  EXPECT_EQ(logged_values(session.trace(), "W 10 02"), std::vector<int>{0x42});
}

// ESC at the menu leaves at once. ESC as the first key of the edit loop ends that loop, and since
// nothing was edited the outer loop sees the same ESC and leaves too. After an edit the menu asks
// for a new key instead, so the third string needs its q.
TEST(IntpAdjust, EscapeLeavesWithoutSavingOrReturnsToTheMenu) {
  for (const std::string& keys :
       {std::string("\n\x1b"), std::string("\n\r\x1b"), std::string("\n\r") + UP + "\x1bq"}) {
    ScreenSession session(matching_row0({{0x02, 0x42}}));
    set_references({32, 0, 0, 0}, {60, 0, 0, 0});
    intp_menu.cursor = 3;
    EXPECT_TRUE(session.run(keys, [] { intp_adjust(0); })) << "keys leave the screen";
    EXPECT_TRUE(trace_lines(session.trace(), "W 11 ").empty());
  }
}

TEST(IntpAdjust, InputOutsideTheWindowAtOpeningShowsNoMenu) {
  SimState state = matching_row0({});
  // 64 kHz against a reference of 32: above the window, so the second Return closes the warning.
  state.fh_count = {4000};
  ScreenSession session(state);
  set_references({32, 0, 0, 0}, {60, 0, 0, 0});
  ASSERT_TRUE(session.run("\n\n", [] { intp_adjust(0); }));
  EXPECT_NE(session.screen().find("Horiz. sync Error"), std::string::npos);
  EXPECT_EQ(session.screen().find("INTP MENU"), std::string::npos);
  // The refusal comes before the DAC values are loaded, so not one is read.
  EXPECT_TRUE(trace_lines(session.trace(), "R 50 ").empty());
}

TEST(IntpAdjust, SaveOutsideTheWindowWritesNothing) {
  SimState state = matching_row0({});
  // 20000 is 12.8 kHz, below the lower bound of 29.12, so only the measurement at the save fails.
  state.fh_count = {8000, 8000, 20000};  // prompt, opening, re-test at save
  ScreenSession session(state);
  set_references({32, 0, 0, 0}, {60, 0, 0, 0});
  const auto before = session.monitor().state().eeprom;
  ASSERT_TRUE(session.run("\ne\n", [] { intp_adjust(0); }));
  EXPECT_NE(session.screen().find("<< WARNING !! >>   It's not VSR timing !! \n"),
            std::string::npos);
  EXPECT_TRUE(trace_lines(session.trace(), "W 11 ").empty());
  EXPECT_EQ(session.monitor().state().eeprom, before);
}

// The three measurements differ, so the stored counts show which one was kept: 8001 and 16600 from
// the opening, not those of the prompt or the re-test. The high bit set on 8001 must be gone in
// the EEPROM.
TEST(IntpAdjust, SaveStoresTheOpeningCountsAndTheFiveValues) {
  SimState state =
      matching_row0({{0x0C, 0x81}, {0x07, 0x72}, {0x0A, 0x2A5}, {0x02, 0x63}, {0x0B, 0x54}});
  state.fh_count = {8000, 0x8000 | 8001, 8002};
  state.fv_count = {16667, 16600, 16500};
  state.eeprom[13 * 3 + 4] = 0xFF;  // row 3's byte 4: only bits 5-4 are H.SIZE
  ScreenSession session(state);
  set_references({32, 0, 0, 32}, {60, 0, 0, 60});
  // The last Return closes the warning that rows 1 and 2 are not changed.
  ASSERT_TRUE(session.run("\nE\n", [] { intp_adjust(3); }));
  const auto& e = session.monitor().state().eeprom;
  const int base = 13 * 3;
  EXPECT_EQ(e[base] << 8 | e[base + 1], 8001);
  EXPECT_EQ(e[base + 2] << 8 | e[base + 3], 16600);
  // H.SIZE 0x2A5 has the top bits 10, so of the seeded 0xFF only bit 4 is cleared.
  EXPECT_EQ(e[base + 4], 0xEF);
  EXPECT_EQ(e[base + 5], 0xA5);
  EXPECT_EQ(e[base + 7], 0x81);
  EXPECT_EQ(e[base + 8], 0x72);
  EXPECT_EQ(e[base + 9], 0x63);
  EXPECT_EQ(e[base + 10], 0x54);
  // Row 0 was never saved (count 0): rows 1 and 2 stay, with a warning.
  EXPECT_NE(session.screen().find("INTP[1] and INTP[2] are not changed"), std::string::npos);
  // Addresses 13 to 38 are rows 1 and 2.
  for (int a = 13; a < 39; ++a) EXPECT_EQ(e[a], 0) << a;
}

// --- interpolation ---

// One field along the line: its values in rows 0 and 3, and those expected in rows 1 and 2.
struct FieldLine {
  // The two ends come first, then the results: {100, 400, 175, 250} is 100 in row 0, 400 in row 3,
  // 175 expected in row 1 and 250 in row 2.
  uint16_t row0, row3, row1, row2;
};

struct InterpolationCase {
  const char* name;
  // Interpolation uses entries 1 and 2 only; the frequencies of rows 0 and 3 come from their
  // stored counts.
  std::array<float, 4> ref_fh;
  FieldLine h_size, v_pcc;
};

class Interpolation : public testing::TestWithParam<InterpolationCase> {};

TEST_P(Interpolation, RowsOneAndTwoLieOnTheLine) {
  const InterpolationCase& c = GetParam();
  SimState state = blank_rows();
  // 8000 is 32 kHz, 4000 is 64 kHz; the other fields are equal in both rows.
  put_row(state, 0, {8000, c.h_size.row0, 0x11, 0x22, static_cast<uint8_t>(c.v_pcc.row0), 0x44});
  put_row(state, 3, {4000, c.h_size.row3, 0x11, 0x22, static_cast<uint8_t>(c.v_pcc.row3), 0x44});
  state.eeprom[13 * 1 + 4] = 0xCF;  // bits outside H.SIZE survive
  ScreenSession session(state);
  set_references(c.ref_fh, {60, 60, 60, 60});
  bool done = false;
  ASSERT_TRUE(session.run("", [&] { done = vsr_interpolate(); }));
  EXPECT_TRUE(done);
  const auto& e = session.monitor().state().eeprom;
  EXPECT_EQ(h_size_of(e, 1), c.h_size.row1);
  EXPECT_EQ(h_size_of(e, 2), c.h_size.row2);
  // H.SIZE shares this byte with other bits, so writing the field must merge into it, not replace
  // it.
  EXPECT_EQ(e[13 * 1 + 4] & 0xCF, 0xCF);
  EXPECT_EQ(e[13 * 1 + 9], c.v_pcc.row1);
  EXPECT_EQ(e[13 * 2 + 9], c.v_pcc.row2);
  for (int row : {1, 2}) {
    EXPECT_EQ(e[13 * row + 7], 0x11);
    EXPECT_EQ(e[13 * row + 8], 0x22);
    EXPECT_EQ(e[13 * row + 10], 0x44);
    EXPECT_EQ(e[13 * row] << 8 | e[13 * row + 1], 0) << "counts of rows 1 and 2 are not written";
  }
}

// In the first case row 1 at 40 kHz lies a quarter of the way from 32 to 64, so 100 + 0.25 * 300 =
// 175. Reversed ends need a signed difference: 200 - 0.25 * 100 = 175. At 33 kHz, 196.875 is cut
// to 196. At 16 kHz the line gives -350, held at 0, and at 80 kHz it gives 1450, held at 1023.
INSTANTIATE_TEST_SUITE_P(
    Cases, Interpolation,
    testing::Values(
        InterpolationCase{"WorkedExample", {32, 40, 48, 64}, {100, 400, 175, 250}, {0, 0, 0, 0}},
        InterpolationCase{"WorkedExampleReversed",
                          {32, 40, 48, 64},
                          {200, 100, 175, 150},
                          {0x50, 0x10, 0x40, 0x30}},
        InterpolationCase{
            "TenBitValues", {32, 40, 48, 64}, {600, 1000, 700, 800}, {0x10, 0x50, 0x20, 0x30}},
        InterpolationCase{
            "TruncatedTowardZero", {32, 33, 48, 64}, {200, 100, 196, 150}, {0, 100, 3, 50}},
        InterpolationCase{"OutsideTheRangeIsClamped",
                          {32, 16, 80, 64},
                          {100, 1000, 0, 1023},
                          {0x10, 0xF0, 0, 0xFF}}),
    [](const testing::TestParamInfo<InterpolationCase>& info) { return info.param.name; });

// Covers a count of 0 at either end, 0x8000, which is 0 once masked, and two equal counts, whose
// frequency difference of 0 can't be divided by.
TEST(Interpolation, NoLineLeavesRowsOneAndTwo) {
  struct Case {
    uint16_t count0, count3;
  };
  for (Case c : {Case{0, 4000}, Case{8000, 0}, Case{0x8000, 4000}, Case{8000, 8000}}) {
    SimState state = blank_rows();
    put_row(state, 0, {c.count0, 100, 1, 2, 3, 4});
    put_row(state, 3, {c.count3, 400, 5, 6, 7, 8});
    // A fill that is neither 0 nor a seeded field value, so a write to rows 1 or 2 would show.
    for (int a = 13; a < 39; ++a) state.eeprom[a] = 0x5A;
    ScreenSession session(state);
    set_references({32, 40, 48, 64}, {60, 60, 60, 60});
    // Starts as true so that the false below can only come from the call.
    bool done = true;
    ASSERT_TRUE(session.run("", [&] { done = vsr_interpolate(); }));
    EXPECT_FALSE(done) << c.count0 << " " << c.count3;
    for (int a = 13; a < 39; ++a) EXPECT_EQ(session.monitor().state().eeprom[a], 0x5A) << a;
    EXPECT_TRUE(trace_lines(session.trace(), "W 11 ").empty());
  }
}

TEST(VsrMenu, BothRowsAdjustedOnScreenGiveTheWorkedExample) {
  SimState state = blank_rows();
  // Row 3 first (4000 = 64 kHz), then row 0 (8000 = 32 kHz): prompt, opening, re-test each.
  state.fh_count = {4000, 4000, 4000, 8000, 8000, 8000};
  state.fv_count = {16667};
  state.dacs[0x0A] = 400;
  state.dacs[0x0C] = 0x80;
  ScreenSession session(state);
  set_references({32, 40, 48, 64}, {60, 60, 60, 60});
  vsr_menu.cursor = 1;
  // Item 2 is H.SIZE, the row that the D and cursor down keys step later on.
  intp_menu.cursor = 2;
  std::string keys = "\r\ne\n";        // INTP[3]: Return at the prompt, save, Return at the warning
  keys += std::string(UP) + "\r\n\r";  // INTP[0]: H.SIZE from 400 down to 100
  // 18 steps of 16 take 400 to 112, and the 12 single steps after them reach 100.
  for (int i = 0; i < 18; ++i) keys += "D";
  for (int i = 0; i < 12; ++i) keys += DOWN;
  keys += "\re";  // back to the menu, save
  keys += "e";    // leave the VSR MENU
  ASSERT_TRUE(session.run(keys, vsr_menu_run));
  const auto& e = session.monitor().state().eeprom;
  EXPECT_EQ(h_size_of(e, 0), 100);
  EXPECT_EQ(h_size_of(e, 3), 400);
  EXPECT_EQ(h_size_of(e, 1), 175);
  EXPECT_EQ(h_size_of(e, 2), 250);
  // Both saved rows hold 0x80 for this field, so the line is flat and rows 1 and 2 get the same
  // value.
  EXPECT_EQ(e[13 * 1 + 7], 0x80);
  EXPECT_EQ(e[13 * 2 + 7], 0x80);
}

TEST(VsrMenu, EscapeAndExitLeave) {
  for (const char* keys : {"\x1b", "e", "E"}) {
    ScreenSession session(sim_factory_default());
    EXPECT_TRUE(session.run(keys, vsr_menu_run)) << keys;
    // The menu itself reads nothing over the link; reads begin only when an item is opened.
    EXPECT_TRUE(trace_lines(session.trace(), "R ").empty());
  }
}

TEST(VsrThroughTheBinary, SavingRowThreeInterpolatesFromTheStoredRowZero) {
  SimState seeded = blank_rows();
  // Gives the row 0 end of the line, 32 kHz with H.SIZE 100, so saving row 3 alone is enough to
  // interpolate and no warning waits for a Return.
  put_row(seeded, 0, {8000, 100, 0x11, 0x22, 0x33, 0x44});
  BinaryOptions options;
  options.state = {{"eeprom", seeded.eeprom},
                   {"fh_count", nlohmann::json::array({4000})},
                   {"fv_count", nlohmann::json::array({16667})},
                   {"dacs", std::vector<int>(29, 0)}};
  options.state["dacs"][0x0A] = 400;
  // One line per row, fH then fV: the 40 and 48 of rows 1 and 2 are what lead to 175 and 250
  // below.
  options.files["vsrintp.dat"] = "32 60\n40 60\n48 60\n64 60\n";
  // Main menu on "Adjust  VSR  setting"; INTP[3]; Return at the prompt; save; leave twice.
  options.input = std::string("\r") + DOWN + "\r\ne" + "e" + "e";
  options.args = {"2"};
  BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto& e = run.state["eeprom"];
  auto h_size = [&](int row) {
    return ((e[13 * row + 4].get<int>() >> 4) & 3) << 8 | e[13 * row + 5].get<int>();
  };
  EXPECT_EQ(h_size(3), 400);
  EXPECT_EQ(h_size(1), 175);
  EXPECT_EQ(h_size(2), 250);
  EXPECT_EQ(e[13 * 3].get<int>() << 8 | e[13 * 3 + 1].get<int>(), 4000);
}

}  // namespace
