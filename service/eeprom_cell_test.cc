// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_cell.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "service/eeprom_image.h"
#include "shell/main_menu.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// Drives the three EEPROM screens with scripted keys against a simulated monitor, then compares
// the screen text, the link trace and the EEPROM left behind. The tests go through run_screen,
// which opens a new session from a given state, so bytes written in one run do not reach the next.
// The expected values rest on the pattern and the two fixed bytes of monitor(). A screen that
// wants more keys than the script holds comes back with returned false, which is how the tests
// count key waits.
constexpr const char* KEY_WAIT = "\x1b[5;46mHit any key\x1b[m > ";

SimState monitor() {
  SimState state = sim_factory_default();
  // The value wraps at 8 bits, so address 0x23 holds 0xb0 and 0x123 would too. The fixed 0x42
  // there, and 0xab against the 0x7c at 0x07f, make a read from the wrong page show.
  for (int a = 0; a < SIM_EEPROM_SIZE; ++a) state.eeprom[a] = static_cast<uint8_t>(a * 5 + 1);
  state.eeprom[0x37F] = 0xAB;
  state.eeprom[0x123] = 0x42;
  return state;
}

ScreenRun run_screen(void (*screen)(), const std::string& keys, const SimState& state = monitor()) {
  ScreenSession session(state);
  // A global outside the session: without this, a value left by another test would carry over.
  menu_mode = 0;
  return session.capture(keys, screen);
}

TEST(EepromCellRead, ShowsTheByteAtATypedAddress) {
  struct Case {
    const char* line;
    const char* shown;
    size_t reads;
  };
  // 1037f cut to 16 bits would be 37f and show 0xab, so 0x0 with no read proves that the number is
  // not wrapped into range.
  const Case cases[] = {
      {"37f\n", "data = 0xab\n", 1},  // the EDID checksum byte
      {"0x123\n", "data = 0x42\n", 1}, {"  123 and more\n", "data = 0x42\n", 1},
      {"380\n", "data = 0x0\n", 0},  // beyond the EEPROM: nothing is sent
      {"1037f\n", "data = 0x0\n", 0},
  };
  for (const auto& c : cases) {
    // The x answers the key wait; the address line has already ended at its line end.
    const ScreenRun out = run_screen(eeprom_cell_read, std::string(c.line) + "x");
    EXPECT_TRUE(out.returned) << c.line;
    EXPECT_EQ(out.screen, std::string("input address > 0x") + c.shown + KEY_WAIT) << c.line;
    EXPECT_EQ(out.reads().size(), c.reads) << c.line;
  }
  // The address goes out split: 0x37f as command 54 for page 3 and low byte 7f.
  EXPECT_EQ(trace_lines(run_screen(eeprom_cell_read, "37f\nx").trace, "R ")[0].substr(0, 8),
            "R 54 7f ");
}

TEST(EepromCellRead, EnterAloneLeavesAndALineWithoutAnAddressSaysSo) {
  // No key follows the line end, so returning proves that this path has no key wait.
  const ScreenRun enter = run_screen(eeprom_cell_read, "\n");
  EXPECT_TRUE(enter.returned);
  EXPECT_EQ(enter.screen, "input address > 0x");
  EXPECT_EQ(enter.trace, "");
  // A line longer than 79 characters is never cut into another address.
  const std::string overlong = std::string(77, '0') + "37f\n";
  // 79 characters, the longest line taken. The overlong one has 80; cut to 79 it would end in 37
  // and read address 0x037.
  const std::string longest = std::string(76, '0') + "37f\n";
  for (const std::string& line : {std::string("zz\n"), overlong}) {
    const ScreenRun out = run_screen(eeprom_cell_read, line + "x");
    EXPECT_TRUE(out.returned);
    EXPECT_EQ(out.screen,
              std::string("input address > 0x NOT A HEXADECIMAL ADDRESS !!\n") + KEY_WAIT);
    EXPECT_EQ(out.trace, "");
  }
  EXPECT_EQ(run_screen(eeprom_cell_read, longest + "x").screen,
            std::string("input address > 0xdata = 0xab\n") + KEY_WAIT);
}

TEST(EepromCellRead, AByteGivenUpAtTheBellShowsAsFf) {
  SimState state = monitor();
  state.faults.fail_on = {{0x54, 0x7F, 10}};
  // The c gives the byte up at the bell, and the x then answers the key wait.
  const ScreenRun out = run_screen(eeprom_cell_read,
                                   "37f\nc"
                                   "x",
                                   state);
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(out.screen, std::string("input address > 0x\adata = 0xff\n") + KEY_WAIT);
}

TEST(EepromCellWrite, StoresTheLowByteOfTheNewData) {
  struct Case {
    const char* keys;
    uint8_t stored;
  };
  // 12345 does not fit 16 bits, yet its low byte 45 is stored. Even zz sends one write, of the old
  // 0x42, so the write count is 1 in each case.
  const Case cases[] = {
      {"123\n1ff\n", 0xFF},
      {"123\n5a\n", 0x5A},
      {"123\nzz\n", 0x42},  // no number: the old value again
      {"123\n12345\n", 0x45},
  };
  for (const auto& c : cases) {
    const ScreenRun out = run_screen(eeprom_cell_write, c.keys);
    EXPECT_TRUE(out.returned) << c.keys << " (no key wait)";
    EXPECT_EQ(out.screen, "input address > 0xOld data : 0x42  ->  New data : 0x") << c.keys;
    EXPECT_EQ(out.state.eeprom[0x123], c.stored) << c.keys;
    // Must stop the test here, since writes()[0] below does not exist when nothing was written.
    ASSERT_EQ(out.writes().size(), 1u) << c.keys;
    char expected[32];
    // The high byte on the link is 00 even for 1ff, so the value is cut to 8 bits before it is
    // sent, not by the monitor.
    std::snprintf(expected, sizeof expected, "W 12 23 %04x ok", c.stored);
    EXPECT_EQ(out.writes()[0].substr(0, 15), expected) << c.keys;
  }
}

TEST(EepromCellWrite, EnterAloneAtEitherPromptWritesNothing) {
  const ScreenRun at_address = run_screen(eeprom_cell_write, "\n");
  EXPECT_TRUE(at_address.returned);
  EXPECT_EQ(at_address.trace, "");
  const ScreenRun at_data = run_screen(eeprom_cell_write, "123\n\n");
  EXPECT_TRUE(at_data.returned);
  // The one read fetches the old data shown ahead of the second prompt.
  EXPECT_EQ(at_data.reads().size(), 1u);
  EXPECT_TRUE(at_data.writes().empty());
  EXPECT_EQ(at_data.state.eeprom, monitor().eeprom);
}

TEST(EepromCellWrite, BeyondTheEepromShowsZeroAndDropsTheWrite) {
  // 0x380 is the first address past the end. The new data is still asked for, but neither the read
  // nor the write reaches the link.
  const ScreenRun out = run_screen(eeprom_cell_write, "380\n5a\n");
  EXPECT_EQ(out.screen, "input address > 0xOld data : 0x0  ->  New data : 0x");
  EXPECT_EQ(out.trace, "");
  const ScreenRun bad = run_screen(eeprom_cell_write, "zz\nx");
  EXPECT_TRUE(bad.returned);
  EXPECT_EQ(bad.screen,
            std::string("input address > 0x NOT A HEXADECIMAL ADDRESS !!\n") + KEY_WAIT);
  EXPECT_EQ(bad.trace, "");
}

std::string expected_dump(const SimState& state) {
  std::string text = std::string(IMAGE_SCREEN_HEADER) + IMAGE_SCREEN_RULE;
  char field[16];
  for (int a = 0; a < SIM_EEPROM_SIZE; ++a) {
    // Later pages open with a wait and a header whose rule is indented by two blanks, unlike
    // IMAGE_SCREEN_RULE, so it is spelled out here.
    if (a == 0x100 || a == 0x200 || a == 0x300) {
      text += KEY_WAIT;
      text += "\n   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
      text += "  ---+------------------------------------------------";
    }
    if (a % 16 == 0) {
      std::snprintf(field, sizeof field, "\n%3x|", a);
      text += field;
    }
    std::snprintf(field, sizeof field, " %2x", state.eeprom[a]);
    text += field;
  }
  return text + KEY_WAIT;
}

TEST(EepromDumpAll, ShowsFourPagesWithThreeWaitsBetweenAndOneAtTheEnd) {
  const ScreenRun out = run_screen(eeprom_dump_all, "abcd");
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(out.screen, expected_dump(monitor()));
  EXPECT_EQ(out.reads().size(), 896u);
  // The last page has 8 rows.
  const std::string last_page = out.screen.substr(out.screen.rfind("  ---+"));
  size_t rows = 0;
  // Counting starts at the last rule, below the header line, so the header's own bar is not taken
  // for a row.
  for (char c : last_page) rows += c == '|';
  EXPECT_EQ(rows, 8u);
  // Three keys are not enough: the dump still waits at its end.
  EXPECT_FALSE(run_screen(eeprom_dump_all, "abc").returned);
}

}  // namespace
