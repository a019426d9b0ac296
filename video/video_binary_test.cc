// SPDX-License-Identifier: GPL-2.0-or-later
// The video menus and the colour-temperature calculation through the built
// program: main menu, OTHER menu, VIDEO MENU1, with color.dat in the working
// directory and the simulated monitor's state file.
#include <gtest/gtest.h>

#include "tests/support/monitor_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/video_monitor.h"

namespace {

// From the service menu (on entry 2 at start) to "3) Adjust OTHER setting",
// then "Adjust VIDEO Setting".
const std::string TO_MENU1 = "P\r\r";
// Back out of the OTHER menu and the main menu.
const std::string LEAVE = "ee";

MonitorRun run_video(const SimState& state, const std::string& keys,
                     std::map<std::string, std::string> files = {}) {
  BinaryOptions options;
  options.args = {"2"};
  options.files = std::move(files);
  options.input = TO_MENU1 + keys + LEAVE;
  MonitorRun out = run_binary_on(state, options);
  EXPECT_EQ(out.run.exit_status, 0) << out.run.errors;
  return out;
}

const std::string COLOR_DAT =
    "# name  R  G  B  ABL\n"
    "REF 1 1 1 1\n"
    "WARM 0.95 0.95 0.9 0.85\n"
    "# the third one\n"
    "SUN 0.5 0.5 0.5 0.5\n"
    "COOL 1 1 1 1\n"
    "MINE 0.5 0.5 0.5\n";

TEST(VideoBinary, ColourNamesStandInBothMenus) {
  const MonitorRun got = run_video(video_state(), "Aq", {{"color.dat", COLOR_DAT}});
  for (const char* item :
       {"   ABL REF", "   B SUBCONT REF", "   R SUBCONT WARM", "   ABL SUN", "   G SUBCONT COOL"}) {
    EXPECT_NE(got.run.screen.find(item), std::string::npos) << item;
  }
  EXPECT_EQ(got.run.screen.find("MINE"), std::string::npos);
}

struct TruncationRun {
  std::array<uint8_t, 4> reference;  // R0, G0, B0, A0
  std::array<uint8_t, 4> warm;       // colour temperature 1 (0.95, 0.95, 0.9, 0.85)
  std::array<uint8_t, 4> sun;        // colour temperature 2 (0.5 each)
};

class VideoBinaryCalculation : public testing::TestWithParam<TruncationRun> {};

TEST_P(VideoBinaryCalculation, TruncatesThirtyTwoBitProducts) {
  const TruncationRun& c = GetParam();
  SimState state = video_state();
  state.eeprom[0x71] = c.reference[0];
  state.eeprom[0x72] = c.reference[1];
  state.eeprom[0x73] = c.reference[2];
  state.eeprom[0x90] = c.reference[3];
  const MonitorRun got = run_video(state, "ey\nn\n", {{"color.dat", COLOR_DAT}});
  EXPECT_EQ((std::array<uint8_t, 4>{got.state.eeprom[0x74], got.state.eeprom[0x75],
                                    got.state.eeprom[0x76], got.state.eeprom[0x91]}),
            c.warm);
  EXPECT_EQ((std::array<uint8_t, 4>{got.state.eeprom[0x77], got.state.eeprom[0x78],
                                    got.state.eeprom[0x79], got.state.eeprom[0x92]}),
            c.sun);
  EXPECT_NE(got.run.screen.find("\x1b[2J***** Refresh LOW-LIGHT2 data (y/n) ? -> "),
            std::string::npos);
}

// 200 x 0.95 gives 189, 201 x 0.95 190, 200 x 0.9 179, 160 x 0.85 136;
// 255 and 127 x 0.5 give 127 and 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoBinaryCalculation,
    testing::Values(TruncationRun{{200, 201, 200, 160}, {189, 190, 179, 136}, {100, 100, 100, 80}},
                    TruncationRun{{255, 127, 127, 255}, {242, 120, 114, 216}, {127, 63, 63, 127}}));

TEST(VideoBinary, WithoutColorDatTheCalculationWritesNothing) {
  const SimState state = video_state();
  const MonitorRun got = run_video(state, "ey\nxn\n");
  EXPECT_NE(got.run.screen.find("make [COLOR.DAT] !!!\n"), std::string::npos);
  EXPECT_EQ(eeprom_writes(got.run.trace).size(), 10u);  // the save alone
  for (int a = 0x70; a <= 0x7F; ++a) EXPECT_EQ(got.state.eeprom[a], state.eeprom[a]) << a;
}

TEST(VideoBinary, LeavingRestoresColourTemperatureTwo) {
  const SimState state = video_state(2);
  const MonitorRun got = run_video(state, "q");
  EXPECT_EQ(got.state.dacs[0x1B], state.eeprom[0x92]);
  EXPECT_EQ(got.state.dacs[0x13], state.eeprom[0x77]);
  EXPECT_EQ(got.state.dacs[0x15], state.eeprom[0x78]);
  EXPECT_EQ(got.state.dacs[0x14], state.eeprom[0x79]);
}

}  // namespace
