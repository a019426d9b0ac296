// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/ddc_edid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/main_menu.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// The factory monitor with a known identity and a checksum byte that is
// wrong on purpose: every setting must leave the block adding up to 0.
SimState monitor() {
  SimState state = sim_factory_default();
  const uint8_t identity[] = {0x39, 0x30, 0x00, 0x00, 12, 14};  // 12345, week 12, 2004
  for (int i = 0; i < 6; ++i) state.eeprom[0x30C + i] = identity[i];
  // Flipping bits with a nonzero mask changes the byte whatever it held, so the block's sum
  // changes too.
  state.eeprom[0x37F] ^= 0x55;
  return state;
}

// Each run gets its own session; what one run stored reaches another only when its final state is
// passed in.
ScreenRun run_screen(const std::string& keys, const SimState& state = monitor()) {
  ScreenSession session(state);
  menu_mode = 1;
  return session.capture(keys, ddc_edid_setting);
}

// Adds up the simulated EEPROM directly instead of calling edid_block_sum, so the check does not
// lean on the code under test.
unsigned block_sum(const SimState& state) {
  unsigned sum = 0;
  for (int a = 0x300; a <= 0x37F; ++a) sum += state.eeprom[a];
  return sum & 0xFF;
}

std::string field_bytes(const SimState& state) {
  std::string text;
  char byte[4];
  for (int a = 0x30C; a <= 0x311; ++a) {
    std::snprintf(byte, sizeof byte, "%02x ", state.eeprom[a]);
    text += byte;
  }
  // Cuts the blank after the last byte, so the text compares equal to a literal such as "39 30 00
  // 00 0c 0e".
  return text.substr(0, text.size() - 1);
}

TEST(TypedDecimal, TakesWhatPercentLdTakesModulo2To32) {
  EXPECT_EQ(typed_decimal("999\n"), 999u);
  EXPECT_EQ(typed_decimal("  +42 weeks\n"), 42u);
  // The sign is applied modulo 2^32, so -1 and 4294967295 give the same bits.
  EXPECT_EQ(typed_decimal("-1\n"), 0xFFFFFFFFu);
  EXPECT_EQ(typed_decimal("4294967295\n"), 0xFFFFFFFFu);
  EXPECT_EQ(typed_decimal("4294967296\n"), 0u);
  EXPECT_EQ(typed_decimal("\n"), std::nullopt);
  EXPECT_EQ(typed_decimal("x1\n"), std::nullopt);
  // A lone sign is not taken as 0; the field would otherwise be overwritten.
  EXPECT_EQ(typed_decimal("-\n"), std::nullopt);
}

TEST(DdcEdidSetting, ShowsTheFieldsAndAsksAtColumn35) {
  const ScreenRun out = run_screen("\n\n\n");
  EXPECT_TRUE(out.returned);
  // The whole screen is compared, so this also shows that a run without give-ups prints no report
  // and asks for no extra key.
  EXPECT_EQ(out.screen,
            "\x1b[2J<< DDC EDID Data Setting >>\n\n"
            " ID Serial Number          12345 >\n"
            " Week of Manufacture          12 >\n"
            " Year of Manufacture        2004 >\n"
            "\x1b[3;35H\x1b[4;35H\x1b[5;35H");
}

TEST(DdcEdidSetting, EnterOnAllLinesRewritesTheSameBytesAndTheChecksum) {
  const SimState before = monitor();
  // The block must start out wrong, or the zero sum at the end would prove nothing about the
  // checksum being rewritten.
  ASSERT_NE(block_sum(before), 0u);
  const ScreenRun out = run_screen("\n\n\n");
  const std::vector<std::string> writes = out.writes();
  // Six field bytes and one checksum: unchanged bytes are written as well.
  ASSERT_EQ(writes.size(), 7u);
  const char* expected[] = {"W 14 0c 0039", "W 14 0d 0030", "W 14 0e 0000",
                            "W 14 0f 0000", "W 14 10 000c", "W 14 11 000e"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(writes[i].substr(0, 12), expected[i]);
  // Only the address is compared here; the value is proved by the block's sum below.
  EXPECT_EQ(writes[6].substr(0, 8), "W 14 7f ");
  // The checksum pass reads the 127 bytes after the six writes.
  EXPECT_EQ(trace_lines(out.trace, "R 54 ").size(), 6u + 127u);
  EXPECT_EQ(block_sum(out.state), 0u);
  // Stops short of 0x37F, the one byte that has to differ afterwards.
  for (int a = 0x300; a < 0x37F; ++a) EXPECT_EQ(out.state.eeprom[a], before.eeprom[a]) << a;
}

TEST(DdcEdidSetting, StoresTheLowBitsOfWhateverIsTyped) {
  struct Case {
    std::string keys;
    const char* bytes;  // 0x30C..0x311 afterwards
  };
  // Worked values: 999 is 0x3e7, stored as e7 03; week 60 is 3c; week 300 is 0x12c and keeps 2c;
  // week -2 keeps fe; years 2005, 1990 and 1989 store 0f, 00 and ff.
  const Case cases[] = {
      {"999\n\n\n", "e7 03 00 00 0c 0e"},
      {"-1\n\n\n", "ff ff ff ff 0c 0e"},
      {"\n60\n2005\n", "39 30 00 00 3c 0f"},
      {"\n300\n1989\n", "39 30 00 00 2c ff"},
      {"abc\n \nnext year\n", "39 30 00 00 0c 0e"},  // not numbers: fields as read
      {"4294967295\n-2\n1990\n", "ff ff ff ff fe 00"},
      {std::string(80, '7') + "\n\n\n", "39 30 00 00 0c 0e"},  // overlong: as read
  };
  for (const auto& c : cases) {
    const ScreenRun out = run_screen(c.keys);
    EXPECT_TRUE(out.returned) << c.keys;
    EXPECT_EQ(field_bytes(out.state), c.bytes) << c.keys;
    // Lines without a number cause the same seven writes, with the values that were read.
    EXPECT_EQ(out.writes().size(), 7u) << c.keys;
    EXPECT_EQ(block_sum(out.state), 0u) << c.keys;
  }
}

TEST(DdcEdidSetting, StoredExtremesShowTheNextTime) {
  const ScreenRun first = run_screen("-1\n\n1989\n");
  // Starts from the state the first run left. The year byte ff reads back as 255 + 1990 = 2245,
  // not as the 1989 that was typed.
  const ScreenRun next = run_screen("\n\n\n", first.state);
  EXPECT_NE(next.screen.find(" ID Serial Number     4294967295 >\n"), std::string::npos);
  EXPECT_NE(next.screen.find(" Year of Manufacture        2245 >\n"), std::string::npos);
}

// The first two numbers of an entry match the log's spelling: 0x54, 0x0D is the read logged as "R
// 54 0d", EEPROM address 0x30D.
SimState failing(std::initializer_list<SimFailOn> fail_on) {
  SimState state = monitor();
  state.faults.fail_on = fail_on;
  return state;
}

TEST(DdcEdidSetting, AFieldByteThatCouldNotBeReadIsNotOverwritten) {
  // The "c" comes before the three Enters because this read fails before the questions are asked;
  // "x" ends the wait after the report.
  const ScreenRun out = run_screen(
      "c"
      "\n\n\n"
      "x",
      failing({{0x54, 0x0D, 10}}));
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(field_bytes(out.state), "39 30 00 00 0c 0e");
  // The byte was read as ff, and writing that back would have turned the serial number's 30 into
  // ff.
  for (const auto& line : out.writes()) EXPECT_NE(line.substr(0, 8), "W 14 0d ") << line;
  EXPECT_EQ(block_sum(out.state), 0u) << "the checksum pass read the byte itself";
  EXPECT_NE(out.screen.find("\x1b[7;1H LINK GIVEN UP !! 1 BYTE NOT READ: 30d\n"
                            " 1 UNREAD FIELD BYTE LEFT UNTOUCHED\n"
                            "\x1b[5;46mHit any key"),
            std::string::npos)
      << out.screen;
  // A typed serial is written whole even so.
  const ScreenRun typed = run_screen(
      "c"
      "999\n\n\n"
      "x",
      failing({{0x54, 0x0D, 10}}));
  // With a new serial number 0x30D gets 03 from 999, so there is no old value left to protect.
  EXPECT_EQ(field_bytes(typed.state), "e7 03 00 00 0c 0e");
}

TEST(DdcEdidSetting, NoChecksumFromASumItCouldNotRead) {
  const SimState before = monitor();
  // Here "c" follows the Enters: 0x340 lies outside the six identity bytes and is first read in
  // the checksum pass, after the answers.
  const ScreenRun out = run_screen(
      "\n\n\n"
      "c"
      "x",
      failing({{0x54, 0x40, 10}}));
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(out.state.eeprom[0x37F], before.eeprom[0x37F]);
  EXPECT_NE(out.screen.find(" LINK GIVEN UP !! 1 BYTE NOT READ: 340\n"
                            " CHECKSUM AT 37f NOT WRITTEN: THE BLOCK COULD NOT BE READ !!\n"),
            std::string::npos)
      << out.screen;
}

TEST(DdcEdidSetting, AGivenUpWriteIsReported) {
  // The checksum is the last write, so the fields are stored by then. Its sum was read whole, and
  // the report therefore lists 37f as not written.
  const ScreenRun out = run_screen(
      "\n\n\n"
      "c"
      "x",
      failing({{0x14, 0x7F, 10}}));
  EXPECT_TRUE(out.returned);
  EXPECT_NE(out.screen.find(" LINK GIVEN UP !! 1 BYTE NOT WRITTEN: 37f\n"), std::string::npos)
      << out.screen;
}

}  // namespace
