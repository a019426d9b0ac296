// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/hex_scan.h"

#include <gtest/gtest.h>

namespace {

// Runs the two hexadecimal readers over tables of inputs and compares result, value and, in the
// later tests, the end offset. Each answer line in the first table is read twice, saturating at
// this widest 32-bit limit and refusing past 16 bits, so one row pins both overflow rules. A
// failed row prints its text and the remaining rows still run.
constexpr uint32_t NO_LIMIT = 0xFFFFFFFF;

// What "%x" takes from a typed line, held at 32 bits as direct access reads
// it, and refused past 16 bits as the raw command reads it.
TEST(HexScanAnswer, TakesWhatPercentXTakesWithEitherOverflow) {
  struct Case {
    const char* line;
    HexScan::Result result;
    uint32_t saturated;       // with saturate at NO_LIMIT
    HexScan::Result refused;  // with refuse past 0xFFFF
    uint32_t value;           // ... and its value
  };
  // The rows with 10000 separate value from length: it is one past 0xFFFF and refused with or
  // without leading zeros. A refused row expects value 0, since the scan returns before storing
  // what it read.
  const Case cases[] = {
      {"37f\n", HexScan::number, 0x37F, HexScan::number, 0x37F},
      {"  37F\n", HexScan::number, 0x37F, HexScan::number, 0x37F},
      {"0x37f\n", HexScan::number, 0x37F, HexScan::number, 0x37F},
      {"\t0X37f\n", HexScan::number, 0x37F, HexScan::number, 0x37F},
      {"0XfFfF\n", HexScan::number, 0xFFFF, HexScan::number, 0xFFFF},
      {"12g\n", HexScan::number, 0x12, HexScan::number, 0x12},
      {"0x\n", HexScan::number, 0, HexScan::number, 0},  // the 0 before x
      {"00000000010000\n", HexScan::number, 0x10000, HexScan::too_large, 0},
      {"10000\n", HexScan::number, 0x10000, HexScan::too_large, 0},
      {"123456789abc\n", HexScan::number, NO_LIMIT, HexScan::too_large, 0},
      {"zz\n", HexScan::none, 0, HexScan::none, 0},
      {"-1\n", HexScan::none, 0, HexScan::none, 0},
      {"0xg\n", HexScan::number, 0, HexScan::number, 0},
      {"\n", HexScan::none, 0, HexScan::none, 0},
      {"", HexScan::none, 0, HexScan::none, 0},
  };
  for (const Case& c : cases) {
    const HexScan held = hex_scan_answer(c.line, NO_LIMIT, HexOverflow::saturate);
    EXPECT_EQ(held.result, c.result) << c.line;
    EXPECT_EQ(held.value, c.saturated) << c.line;
    const HexScan refused = hex_scan_answer(c.line, 0xFFFF, HexOverflow::refuse);
    EXPECT_EQ(refused.result, c.refused) << c.line;
    EXPECT_EQ(refused.value, c.value) << c.line;
  }
}

TEST(HexScanAnswer, StopsAtTheLinesEndEvenWithoutANul) {
  const char line[] = {'1', '2', '\n', '3', '4'};  // no NUL: the "\n" ends it
  const HexScan scan = hex_scan_answer(line, NO_LIMIT, HexOverflow::saturate);
  EXPECT_EQ(scan.value, 0x12u);
  // Offset 2 is the newline itself, so the 3 and 4 behind it were not read.
  EXPECT_EQ(scan.end, 2u);
}

TEST(HexScanDigits, EndsAtTheTextsEndOrTheFirstOtherCharacter) {
  struct Case {
    std::string_view text;
    uint32_t limit;
    HexOverflow overflow;
    HexScan::Result result;
    uint32_t value;
    size_t end;
  };
  // The two fffff rows differ in end. Four digits reach exactly 0xFFFF and the fifth goes past it,
  // so refuse stops on index 4 without consuming it, while saturate holds the value and reads on
  // to 5. The 12345 view is three characters long, so the digits behind it must stay unread.
  const Case cases[] = {
      {"ff,1", 0xFFFF, HexOverflow::refuse, HexScan::number, 0xFF, 2},
      {std::string_view("12345", 3), 0xFFFF, HexOverflow::refuse, HexScan::number, 0x123, 3},
      {"fffff", 0xFFFF, HexOverflow::refuse, HexScan::too_large, 0, 4},
      {"fffff", 0xFFFF, HexOverflow::saturate, HexScan::number, 0xFFFF, 5},
      {" 1", 0xFFFF, HexOverflow::refuse, HexScan::none, 0, 0},     // no blanks skipped here
      {"0x1", 0xFFFF, HexOverflow::refuse, HexScan::number, 0, 1},  // nor a 0x
      {"", 0xFFFF, HexOverflow::refuse, HexScan::none, 0, 0},
  };
  for (const Case& c : cases) {
    const HexScan scan = hex_scan_digits(c.text, c.limit, c.overflow);
    EXPECT_EQ(scan.result, c.result) << c.text;
    EXPECT_EQ(scan.value, c.value) << c.text;
    EXPECT_EQ(scan.end, c.end) << c.text;
  }
}

}  // namespace
