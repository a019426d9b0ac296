// SPDX-License-Identifier: GPL-2.0-or-later
#include "geometry/eeprom_menu.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/data_files.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// The default names, whatever another test loaded.
void default_colour_names() {
  // The position in this list is the value option 0 keeps in its status byte, so the order
  // matters: setting 3 must show 9300K+27 and setting 1 must show 7500K in the cases below.
  const char* names[COLOUR_TEMP_COUNT] = {"9300K+8", "7500K", "6500K", "9300K+27", "USER"};
  for (int i = 0; i < COLOUR_TEMP_COUNT; ++i) {
    // snprintf cuts a name to its slot and ends it with a zero, so a long name cannot run into the
    // next one.
    std::snprintf(colour_temp_names[i], COLOUR_NAME_SLOT, "%s", names[i]);
  }
}

// The colour names are a global table that the option screen prints from, so they are reset before
// each session. The rest of the monitor state stays at the factory default, and only the five
// status bytes differ between tests.
SimState with_status(std::array<uint8_t, 5> status) {
  default_colour_names();
  SimState state = sim_factory_default();
  state.status = status;
  return state;
}

// One change tried on the screen. A case holds a single action, accepted or refused, because the
// test counts on exactly two passes of the screen.
struct FlagCase {
  const char* name;
  std::array<uint8_t, 5> status;
  const char* answers;      // the lines typed, before the "e" that leaves
  const char* write;        // the status write sent, nullptr for none
  const char* shown_after;  // a text of the redrawn screen, or nullptr
};

class OptionFlags : public testing::TestWithParam<FlagCase> {};

// Checks both ends of a change: the byte sent to the monitor, with its neighbouring bits kept, and
// the text of the redrawn list. Refused input must send no write and still redraw.
TEST_P(OptionFlags, ChangesOneOptionByReadModifyWrite) {
  const FlagCase& c = GetParam();
  ScreenSession session(with_status(c.status));
  ASSERT_TRUE(session.run(std::string(c.answers) + "e\n", option_flags_screen));
  const std::vector<std::string> writes = trace_lines(session.trace(), "W 15 ");
  if (c.write) {
    // Comparing the whole list, not just its first line, also catches a second write to the same
    // or another status byte.
    EXPECT_EQ(writes, std::vector<std::string>{c.write});
  } else {
    EXPECT_TRUE(writes.empty());
  }
  // Every pass reads the five bytes afresh, in order.
  const std::vector<std::string> reads = trace_lines(session.trace(), "R 55 ");
  // Asserted before the loop because the index modulo 5 stands for the status byte number, which
  // holds only for complete passes.
  ASSERT_EQ(reads.size() % 5, 0u);
  // Ten reads are two passes of five: one before the answers and one for the redraw, which the
  // final "e" leaves.
  EXPECT_EQ(reads.size(), 10u);
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].substr(0, 7), "R 55 0" + std::to_string(i % 5));
  }
  if (c.shown_after) {
    const std::string& screen = session.screen();
    // The first pass drew the same labels, so the search starts at the last clear-screen sequence.
    // If the screen was never cleared, rfind gives npos, the search finds nothing and the check
    // fails.
    const size_t last_pass = screen.rfind("\x1b[2J");
    EXPECT_NE(screen.find(c.shown_after, last_pass), std::string::npos) << c.shown_after;
  }
}

// Colour sits in bits 4 to 6 of byte 0 and language in bits 0 to 2. In ColourKeepsTheOtherBits
// 0x92 holds colour 1; setting 3 replaces those three bits and leaves bit 7 and the low bits
// alone, giving 0xb2. In LanguageSet 0x47 becomes 0x42, so colour 4 survives. The meaning of a set
// bit differs by option: 1 shows "Off" for signal select but "On" for the OEM logo.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionFlags,
    testing::Values(FlagCase{"SignalSelectOff",
                             {0, 0, 0x00, 0, 0},
                             "4\n1\n",
                             "W 15 02 0080 ok 1",
                             "Signal select function     [4]:Off     \n"},
                    FlagCase{"ColourKeepsTheOtherBits",
                             {0x92, 0, 0, 0, 0},
                             "0\n3\n",
                             "W 15 00 00b2 ok 1",
                             "Color                      [0]:9300K+27\n"},
                    FlagCase{"VideoLevelLowerCaseKey",
                             {0, 0, 0, 0, 0xFF},
                             "i\n0\n",
                             "W 15 04 00fe ok 1",
                             "Video level                [I]:0.7Vpp  \n"},
                    FlagCase{"LanguageSet",
                             {0x47, 0, 0, 0, 0},
                             "1\n2\n",
                             "W 15 00 0042 ok 1",
                             "Language                   [1]:ENG     \n"},
                    FlagCase{"KeyLockStateLetter",
                             {0, 0, 0, 0, 0x00},
                             "G\n1\n",
                             "W 15 04 0010 ok 1",
                             "Key lock out state         [G]:Lock    \n"},
                    FlagCase{"LineRestIsDiscarded",
                             {0, 0x00, 0, 0, 0},
                             "2 logo\n1 on\n",
                             "W 15 01 0080 ok 1",
                             "OEM LOGO display           [2]:On      \n"},
                    FlagCase{"OneBitOptionRefusesTwo", {0, 0, 0, 0, 0}, "5\n2\n", nullptr, nullptr},
                    FlagCase{"ColourRefusesSeven", {0, 0, 0, 0, 0}, "0\n7\n", nullptr, nullptr},
                    FlagCase{"NoOptionJ", {0, 0, 0, 0, 0}, "J\n", nullptr, nullptr},
                    FlagCase{"EmptyAnswerRedraws", {0, 0, 0, 0, 0}, "\n", nullptr, nullptr},
                    FlagCase{"EmptySettingRedraws", {0, 0, 0, 0, 0}, "3\n\n", nullptr, nullptr},
                    FlagCase{"ExitLetterIsNoSetting", {0, 0, 0, 0, 0}, "7\ne\n", nullptr, nullptr}),
    [](const testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// A byte whose read was given up has no known value, so merging one option into it would overwrite
// its other bits with invented ones. The screen must refuse the change and say so.
TEST(OptionFlagsScreen, AByteThatCouldNotBeReadIsNotWrittenBack) {
  SimState state = with_status({0, 0, 0, 0, 0x01});
  state.faults.fail_on.push_back({0x55, uint16_t{4}, 10});
  ScreenSession session(std::move(state));
  // Give up on status byte 4, then try to change its video level option.
  ASSERT_TRUE(session.run("ci\n0\n\ne\n", option_flags_screen));
  EXPECT_TRUE(trace_lines(session.trace(), "W 15 ").empty());
  EXPECT_NE(session.screen().find("Status byte 4 could not be read: not changed !!"),
            std::string::npos);
  // The byte starts at 1 and the setting typed is 0, so a write that slipped through would show
  // here as a changed value.
  EXPECT_EQ(session.monitor().state().status[4], 0x01);
}

// Pins the complete list, including padding, tabs and the missing letter E, which is taken by
// exit. Byte 0 is 0x11, so bits 4 to 6 give colour 1 (7500K) and bits 0 to 2 give language 1
// (FRA). The capital "E" typed here leaves the screen as "e" does.
TEST(OptionFlagsScreen, ShowsEveryOptionWithItsLabelAndValue) {
  ScreenSession session(with_status({0x11, 0xC0, 0x9F, 0x17, 0x39}));
  ASSERT_TRUE(session.run("E\n", option_flags_screen));
  const std::string expected =
      "Color                      [0]:7500K\n"
      "Language                   [1]:FRA     \n"
      "OEM LOGO display           [2]:On      \n"
      "RESOLUTION display         [3]:On      \n"
      "Signal select function     [4]:Off     \n"
      "Convergence function   \t   [5]:Off     \n"
      "Moire function             [6]:Off     \n"
      "Language function          [7]:Off     \n"
      "Video level function   \t   [8]:Off     \n"
      "Raster rotation function   [9]:Off     \n"
      "Degauss function           [A]:Off     \n"
      "DPMS function              [B]:Off     \n"
      "Memory                     [C]:Off     \n"
      "Signal auto select function[D]:Off     \n"
      "Key lock out function      [F]:On      \n"
      "Key lock out state         [G]:Lock    \n"
      "Signal                     [H]:D-SUB   \n"
      "Video level                [I]:1.0Vpp  \n"
      "\n"
      "Which data do you want to change( 0 - I , e:exit ) ? -> ";
  // Putting the clear-screen sequence in front of the text requires the list to start right after
  // the clear, with nothing printed between them.
  EXPECT_NE(session.screen().find("\x1b[2J" + expected), std::string::npos) << session.screen();
}

// 0x57 is 0101 0111 in binary: colour 5 and language 7, both past the last named setting.
TEST(OptionFlagsScreen, ThreeBitValueAboveFourShowsNothing) {
  ScreenSession session(with_status({0x57, 0, 0, 0, 0}));
  ASSERT_TRUE(session.run("e\n", option_flags_screen));
  // The line end belongs to the value's text, so without a value the next label follows on the
  // same line.
  EXPECT_NE(session.screen().find("Color                      [0]:"
                                  "Language                   [1]:OEM LOGO display           [2]:"),
            std::string::npos)
      << "value 5 of option 0 and 7 of option 1 write no text";
}

// Each question is answered with an empty line, which returns to the list without a change, so one
// session can show two of them. The colour question takes its names from the table that
// with_status resets.
TEST(OptionFlagsScreen, QuestionsNameTheSettings) {
  ScreenSession session(with_status({0, 0, 0, 0, 0}));
  ASSERT_TRUE(session.run("0\n\nA\n\ne\n", option_flags_screen));
  EXPECT_NE(session.screen().find(
                "Color ( 0:9300K+8  1:7500K  2:6500K  3:9300K+27  4:USER ) \nselect -> "),
            std::string::npos);
  EXPECT_NE(session.screen().find("Degauss function ( 0:On 1:Off ) \nselect -> "),
            std::string::npos);
}

TEST(EepromMenu, QuitEscapeAndReturnOpenTheOptionScreen) {
  for (const std::string& key : {std::string("q"), std::string("\x1b"), std::string("\r")}) {
    ScreenSession session(with_status({0, 0, 0, 0, 0}));
    // The menu record is global and keeps its cursor between sessions, so it is put back on the
    // first entry before each key.
    eeprom_menu.cursor = 0;
    // "e" with a line end leaves the option screen, which reads lines; the last "e" leaves the
    // menu, which reads single keys.
    ASSERT_TRUE(session.run(key + "e\ne", eeprom_menu_screen));
    EXPECT_NE(session.screen().find("Which data do you want to change"), std::string::npos);
    EXPECT_NE(session.screen().find("EEPROM MENU"), std::string::npos);
  }
}

TEST(OptionFlagsThroughTheBinary, FullMenuChangesAStatusByte) {
  BinaryOptions options;
  options.state = {{"status", {0, 0, 0x00, 0, 0}}};
  options.args = {"--full-menu", "2"};
  // The full menu starts on entry 9; up three to "Change EEPROM data"; SET FLAG;
  // option 4 to 1; leave the option screen, the EEPROM MENU and the program.
  options.input = "HHH\r\r4\n1\ne\nee";
  BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(trace_lines(run.trace, "W 15 "), std::vector<std::string>{"W 15 02 0080 ok 1"});
  // The trace shows what was sent; the saved state shows that the simulated monitor kept it.
  EXPECT_EQ(run.state["status"][2], 0x80);
}

}  // namespace
