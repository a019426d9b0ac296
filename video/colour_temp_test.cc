// SPDX-License-Identifier: GPL-2.0-or-later
// The colour-temperature calculation: the line parser and the product on
// their own, and the whole calculation end to end through VIDEO MENU1's save.
#include "video/colour_temp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "shell/data_files.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_directory.h"
#include "tests/support/video_monitor.h"
#include "video/video_menus.h"

namespace {

// Tries colour_product and the line parser directly, then runs the whole calculation from its
// menu. For the latter, calculate() puts a coefficient file in a temporary directory, sets the
// colour names, plays a key script through video_menu1_run and returns the run with the monitor
// state it began from. The tests compare EEPROM bytes, the order of the writes and the printed
// text. Most build their file with lines(), which puts the reference line first and leaves four of
// the five lines read for the derived temperatures.
struct ProductCase {
  uint16_t reference;
  float coefficient;
  uint16_t product;
};

class ColourProduct : public testing::TestWithParam<ProductCase> {};

TEST_P(ColourProduct, TruncatesTheFloatProductAndHoldsItInRange) {
  const ProductCase& c = GetParam();
  EXPECT_EQ(colour_product(c.reference, c.coefficient), c.product);
}

// The nearest float to 0.95 lies just below it, so 200 gives 189.9999976 and truncates to 189; a
// product rounded to float would reach 190. The float for 0.85 lies just above, so 160 gives 136.
// The last two cases pass the ends: 300 is held at 255 and -50 at 0.
INSTANTIATE_TEST_SUITE_P(Cases, ColourProduct,
                         testing::Values(ProductCase{200, 0.95f, 189}, ProductCase{201, 0.95f, 190},
                                         ProductCase{200, 0.9f, 179}, ProductCase{160, 0.85f, 136},
                                         ProductCase{255, 0.5f, 127}, ProductCase{127, 0.5f, 63},
                                         ProductCase{255, 1.0f, 255}, ProductCase{0, 0.95f, 0},
                                         ProductCase{200, 1.5f, 255}, ProductCase{100, -0.5f, 0}));

TEST(ColourLineParse, ReadsTheNameAndUpToFourNumbers) {
  const CoefficientLine full = colour_coefficient_line_parse("7500K 0.95 0.9 0.85 1.0\n");
  EXPECT_FALSE(full.comment);
  EXPECT_STREQ(full.name, "7500K");
  ASSERT_EQ(full.count, 4);
  EXPECT_EQ(full.k[0], 0.95f);
  EXPECT_EQ(full.k[3], 1.0f);

  // A tab ends the name as a space does. Three numbers are a full line for USER, which has no ABL.
  const CoefficientLine user = colour_coefficient_line_parse("USER\t1 1.25 0.5\n");
  EXPECT_STREQ(user.name, "USER");
  EXPECT_EQ(user.count, 3);
  EXPECT_EQ(user.k[1], 1.25f);
}

TEST(ColourLineParse, CommentsBlankLinesAndBadNumbers) {
  EXPECT_TRUE(colour_coefficient_line_parse("# 7500K 1 1 1 1\n").comment);
  // The "#" marks a comment in the first column only. After a space it is an ordinary name, and
  // the numbers behind it are read.
  const CoefficientLine indented = colour_coefficient_line_parse(" # 1 1\n");
  EXPECT_FALSE(indented.comment);
  EXPECT_STREQ(indented.name, "#");
  EXPECT_EQ(indented.count, 2);

  // A blank line is no comment, so colour_coefficients_read() counts it among its five lines
  // although it names nothing.
  const CoefficientLine blank = colour_coefficient_line_parse("\n");
  EXPECT_FALSE(blank.comment);
  EXPECT_STREQ(blank.name, "");
  EXPECT_EQ(blank.count, 0);

  // The "x" stops sscanf itself, while "nan" and "inf" are numbers to "%f" and are stopped by the
  // isfinite check. Either way the later numbers are dropped and don't move up a channel.
  EXPECT_EQ(colour_coefficient_line_parse("6500K 0.9 x 0.8 1\n").count, 1);
  EXPECT_EQ(colour_coefficient_line_parse("6500K 0.9 nan 0.8 1\n").count, 1);
  EXPECT_EQ(colour_coefficient_line_parse("6500K inf\n").count, 0);
  EXPECT_EQ(colour_coefficient_line_parse("6500K 1 1 1 1 7 8\n").count, 4);
}

TEST(ColourLineParse, AnOverlongNameIsCutAsTheColourNamesAre) {
  // The count of 1 shows that the numbers are looked for after all 200 characters; from the cut
  // point, the next text would be more "w" and no number.
  const std::string word(200, 'w');
  const CoefficientLine parsed = colour_coefficient_line_parse((word + " 1\n").c_str());
  EXPECT_EQ(std::string(parsed.name), word.substr(0, COLOUR_NAME_SLOT - 1));
  EXPECT_EQ(parsed.count, 1);
}

// -- end to end: VIDEO MENU1, "E", "y" to the calculation, "n" to LOW-LIGHT2.

constexpr const char* DEFAULT_NAMES[5] = {"9300K+8", "7500K", "6500K", "9300K+27", "USER"};

// The run, and the monitor it started from.
struct Calculation : ScreenRun {
  // Kept apart from the inherited state, which holds the monitor after the run.
  SimState before;
  // What the calculation itself printed: from its clear screen to the next question.
  std::string output() const {
    // The search for the clear screen goes backward from the question, so earlier screens are
    // passed over. The 4 skips the escape sequence itself: ESC, "[", "2" and "J".
    const size_t question = screen.find(" Refresh LOW-LIGHT2");
    const size_t start = screen.rfind("\x1b[2J", question) + 4;
    return screen.substr(start, question - start);
  }
  // EEPROM writes after the ten of the save itself.
  std::vector<std::pair<unsigned, unsigned>> calculated_writes() const {
    // The trace must hold at least ten EEPROM writes, or the range would begin past its end.
    auto all = eeprom_writes(trace);
    return {all.begin() + 10, all.end()};
  }
};

Calculation calculate(SimState state, std::optional<std::string> color_dat,
                      const char* file_name = "color.dat", std::string extra_keys = "") {
  // The directory must exist before the menu runs and outlive it, as the calculation opens its
  // file by bare name. With no color_dat it stays empty.
  TempDirectory dir;
  if (color_dat) dir.write(file_name, *color_dat);
  // Lines are matched against this global array by exact name, so each run sets all five entries
  // again.
  for (int i = 0; i < 5; ++i) std::strcpy(colour_temp_names[i], DEFAULT_NAMES[i]);
  ScreenSession session(state);
  video_menu1.cursor = 0;
  // The captured run fills the ScreenRun base and the state fills before. Any extra keys fall
  // between the "y" and the "n", where the calculation itself may wait for one.
  return {session.capture("e"
                          "y\n" +
                              extra_keys + "n\n",
                          video_menu1_run),
          state};
}

// Reference bytes R0, G0, B0 at 0x71..0x73 and the ABL A0 at 0x90.
SimState with_reference(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Bytes not set here keep their known values from video_state(), such as 0x46 at 0x76, by which
  // a test can tell that a byte was left alone.
  SimState state = video_state();
  state.eeprom[0x71] = r;
  state.eeprom[0x72] = g;
  state.eeprom[0x73] = b;
  state.eeprom[0x90] = a;
  return state;
}

// The first line uses up one of the five places but sets nothing, since only names 1 to 4 are
// matched.
std::string lines(const std::string& derived) { return "9300K+8 1 1 1 1\n" + derived; }

// The coefficient is text because it goes into the file and comes back through sscanf as a float.
struct TruncationCase {
  uint8_t reference;
  const char* coefficient;
  uint8_t result;
};

class CalculationTruncation : public testing::TestWithParam<TruncationCase> {};

TEST_P(CalculationTruncation, EveryChannelTruncatesTheFloatProduct) {
  const TruncationCase& c = GetParam();
  const std::string k = c.coefficient;
  const Calculation run =
      calculate(with_reference(c.reference, c.reference, c.reference, c.reference),
                lines("7500K " + k + " " + k + " " + k + " " + k + "\n6500K 1 1 1 1\n" +
                      "9300K+27 1 1 1 1\nUSER " + k + " " + k + " " + k + "\n"));
  ASSERT_TRUE(run.returned);
  // The R, G, B and ABL bytes of 7500K, then the three of USER.
  for (unsigned address : {0x74u, 0x75u, 0x76u, 0x91u, 0x7Du, 0x7Eu, 0x7Fu}) {
    EXPECT_EQ(run.state.eeprom[address], c.result) << std::hex << address;
  }
  // 6500K has coefficient 1, so its R byte equals the reference; a coefficient taken from the
  // 7500K line would show here.
  EXPECT_EQ(run.state.eeprom[0x77], c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalculationTruncation,
    testing::Values(TruncationCase{200, "0.95", 189}, TruncationCase{201, "0.95", 190},
                    TruncationCase{200, "0.9", 179}, TruncationCase{160, "0.85", 136},
                    TruncationCase{255, "0.5", 127}, TruncationCase{127, "0.5", 63}));

TEST(Calculation, WritesInOrderAndMarksEachStepOnce) {
  const Calculation run = calculate(with_reference(200, 160, 100, 120),
                                    lines("7500K 0.5 0.5 0.5 0.5\n6500K 0.25 0.25 0.25 0.25\n"
                                          "9300K+27 1 1 1 1\nUSER 0.1 0.1 0.1\n"));
  ASSERT_TRUE(run.returned);
  using W = std::pair<unsigned, unsigned>;
  // Each temperature is written as R, G, B, ABL, and 0x70 comes last because it needs all the
  // products. Its 200 is the R reference, equalled by the 9300K+27 product.
  EXPECT_EQ(run.calculated_writes(), (std::vector<W>{{0x74, 100},
                                                     {0x75, 80},
                                                     {0x76, 50},
                                                     {0x91, 60},
                                                     {0x77, 50},
                                                     {0x78, 40},
                                                     {0x79, 25},
                                                     {0x92, 30},
                                                     {0x7A, 200},
                                                     {0x7B, 160},
                                                     {0x7C, 100},
                                                     {0x93, 120},
                                                     {0x7D, 20},
                                                     {0x7E, 16},
                                                     {0x7F, 10},
                                                     {0x70, 200}}));
  // One star for each of the four temperatures and one for 0x70.
  EXPECT_EQ(run.output(), "*****");
  // The calculation touches no DAC: the writes after it are the restore only.
  EXPECT_EQ(dac_writes(run.trace, 0x13), (std::vector<unsigned>{200, 200}));
}

TEST(Calculation, CommentsDoNotCountTowardTheFiveLines) {
  // Without the three comments, USER is the fifth line: 200 x 0.25 = 50. The second 7500K line
  // would make 0x74 150 if it were read.
  const Calculation run = calculate(with_reference(200, 200, 200, 200),
                                    "# FQ36 colour temperatures\n"
                                    "9300K+8 1 1 1 1\n"
                                    "# derived ones\n"
                                    "7500K 0.5 0.5 0.5 0.5\n"
                                    "6500K 0.5 0.5 0.5 0.5\n"
                                    "#\n"
                                    "9300K+27 0.5 0.5 0.5 0.5\n"
                                    "USER 0.25 0.25 0.25\n"
                                    "7500K 0.75 0.75 0.75 0.75\n");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.state.eeprom[0x7D], 50);   // the fifth data line is read
  EXPECT_EQ(run.state.eeprom[0x74], 100);  // a sixth is not
}

TEST(Calculation, AnOverlongLineCountsOnceAsTheNamesCountedIt) {
  // If the tail of this line came back as a line of its own, it would take a place and push USER
  // out of the five.
  const std::string long_line = "7500K 0.5 0.5 0.5 0.5" + std::string(100, ' ') + "x\n";
  const Calculation run =
      calculate(with_reference(200, 200, 200, 200),
                lines(long_line + "6500K 1 1 1 1\n9300K+27 1 1 1 1\nUSER 0.25 0.25 0.25\n"));
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.state.eeprom[0x74], 100);
  EXPECT_EQ(run.state.eeprom[0x7D], 50);  // still the fifth line
}

TEST(Calculation, TheReferenceLineNeverChangesColourTemperatureZero) {
  const Calculation run = calculate(with_reference(200, 160, 100, 120),
                                    "9300K+8 0.5 0.5 0.5 0.5\n7500K 1 1 1 1\n6500K 1 1 1 1\n"
                                    "9300K+27 1 1 1 1\nUSER 1 1 1\n");
  ASSERT_TRUE(run.returned);
  // The addresses are checked as well as the final values, since writing back an equal value would
  // leave no mark in the bytes.
  for (const auto& [address, value] : run.calculated_writes()) {
    EXPECT_TRUE(address != 0x71 && address != 0x72 && address != 0x73 && address != 0x90)
        << std::hex << address;
  }
  EXPECT_EQ(run.state.eeprom[0x71], 200);
  EXPECT_EQ(run.state.eeprom[0x90], 120);
}

TEST(Calculation, Byte70IsTheLargestSubContrastOfTemperaturesZeroToThree) {
  // The USER products are larger still and must not count.
  const Calculation run = calculate(with_reference(0x40, 0x42, 0x41, 0x30),
                                    lines("7500K 1 1 1 1\n6500K 1 1.5 1 1\n9300K+27 1 1 1 1\n"
                                          "USER 3 3 3\n"));
  ASSERT_TRUE(run.returned);
  // 0x42 x 1.5 is 99, or 0x63, and the USER product 0x42 x 3 is 198, or 0xC6.
  EXPECT_EQ(run.state.eeprom[0x78], 0x63);
  EXPECT_EQ(run.state.eeprom[0x7E], 0xC6);
  EXPECT_EQ(run.state.eeprom[0x70], 0x63);
}

TEST(Calculation, MissingColorDatSaysSoAndWritesNothing) {
  const Calculation run =
      calculate(with_reference(200, 160, 100, 120), std::nullopt, "color.dat", "x");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.output(), "make [COLOR.DAT] !!!\n\x1b[5;46mHit any key\x1b[m > ");
  EXPECT_TRUE(run.calculated_writes().empty());
}

TEST(Calculation, FindsColorDatWrittenInCapitals) {
  // Three temperatures have no line here, which doesn't stop 7500K from being written.
  const Calculation run =
      calculate(with_reference(200, 160, 100, 120), lines("7500K 0.5 0.5 0.5 0.5\n"), "COLOR.DAT");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.state.eeprom[0x74], 100);
}

TEST(Calculation, ATemperatureWithoutItsLineKeepsItsBytesAndIsNamed) {
  SimState state = with_reference(0x40, 0x40, 0x40, 0x40);
  // The references are 0x40 and the products 0x20, so 0x70 can reach 0x90 only if the kept byte is
  // read back and compared.
  state.eeprom[0x78] = 0x90;  // stored, unchanged, and the largest
  const Calculation run = calculate(
      state, lines("7500K 0.5 0.5 0.5 0.5\n9300K+27 0.5 0.5 0.5 0.5\nUSER 0.5 0.5 0.5\n"));
  ASSERT_TRUE(run.returned);
  for (const auto& [address, value] : run.calculated_writes()) {
    EXPECT_TRUE(address < 0x77 || address > 0x79) << std::hex << address;
    EXPECT_NE(address, 0x92u);
  }
  EXPECT_EQ(run.state.eeprom[0x74], 0x20);
  EXPECT_EQ(run.state.eeprom[0x70], 0x90);
  // The stars still number five, as a temperature gets its star even when nothing was written for
  // it.
  EXPECT_EQ(run.output(),
            "*****\n Color temp 2 [6500K] : no coefficient in COLOR.DAT for R SUBCONT G SUBCONT "
            "B SUBCONT ABL, not changed !!\n");
}

TEST(Calculation, ALineWithFewerNumbersKeepsTheRest) {
  // The fourth number for USER is parsed but has no channel to go to, so it causes neither a write
  // nor a message.
  const Calculation run =
      calculate(with_reference(200, 160, 100, 120),
                lines("7500K 0.5 0.5\n6500K 1 1 1 1\n9300K+27 1 1 1 1\nUSER 1 1 1 1\n"));
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.state.eeprom[0x74], 100);
  EXPECT_EQ(run.state.eeprom[0x75], 80);
  EXPECT_EQ(run.state.eeprom[0x76], run.before.eeprom[0x76]);
  EXPECT_EQ(run.state.eeprom[0x91], run.before.eeprom[0x91]);
  EXPECT_EQ(run.output(),
            "*****\n Color temp 1 [7500K] : no coefficient in COLOR.DAT for B SUBCONT ABL, "
            "not changed !!\n");
}

TEST(Calculation, ProductsOutsideTheByteAreHeldAtItsEnds) {
  const Calculation run =
      calculate(with_reference(200, 160, 100, 120),
                lines("7500K 2 -1 1.3 0\n6500K 1 1 1 1\n9300K+27 1 1 1 1\nUSER 1 1 1\n"));
  ASSERT_TRUE(run.returned);
  // 200 x 2 = 400 is held at 255, and 160 x -1 at 0. The ABL coefficient 0 counts as given, so 0
  // is written and the stored byte isn't kept.
  EXPECT_EQ(run.state.eeprom[0x74], 255);
  EXPECT_EQ(run.state.eeprom[0x75], 0);
  EXPECT_EQ(run.state.eeprom[0x76], 129);  // 1.3 as a float lies below 1.3
  EXPECT_EQ(run.state.eeprom[0x91], 0);
  // The largest is taken from the held values, so it is 255 and not 400.
  EXPECT_EQ(run.state.eeprom[0x70], 255);
}

}  // namespace
