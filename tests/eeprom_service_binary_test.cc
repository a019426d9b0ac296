// SPDX-License-Identifier: GPL-2.0-or-later
// The EEPROM image files, direct access and EDID setting end to end: the
// built program, its main menus and the simulated monitor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"
#include "tests/support/edid_decode.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/monitor_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"

namespace {

using term_key::DOWN;
using term_key::UP;
// Drives the built program through its service and full menus with scripted keys against a
// simulated monitor, then checks the image files, the final EEPROM, the link trace and the screen
// text. A test fills a Session with the monitor's state, files and keys; run_session plays it in
// one run and returns a Result to compare. MenuKeys turns menu entries into cursor keys, so one
// object has to follow the bar through all the choices of a session.
constexpr const char* MEMO = "FQ36adj.usp";

// The keys that move the main menu's bar to an entry and choose it; the
// menu is drawn again with the bar on the entry that ran.
struct MenuKeys {
  int cursor;
  // Returns the keys and also moves the recorded bar, so calls must be made in the order the keys
  // are played. From entry 9, choose(5) gives four UP and Enter; a following choose(12) gives
  // seven DOWN.
  std::string choose(int entry) {
    const std::string keys =
        entry > cursor ? repeat(DOWN, entry - cursor) : repeat(UP, cursor - entry);
    cursor = entry;
    return keys + "\r";
  }
};
// The service menu starts on entry 1 at every start; the full menu on entry
// 9 without a menuptr.usp.
MenuKeys service_menu() { return {1}; }
MenuKeys full_menu() { return {9}; }

EepromImage monitor_bytes() { return patterned_image(11, 7); }

// The load tests need bytes unlike those already in the monitor, or a byte that was never written
// would go unnoticed.
EepromImage other_bytes() { return flipped(monitor_bytes(), 0xA5); }

struct Session {
  SimState state = monitor_with(monitor_bytes());
  bool full_menu = false;
  std::string keys;
  std::map<std::string, std::string> files;
};

// Has no constructor, so run_session can fill the MonitorRun base by brace initialisation; adding
// one would break that.
struct Result : MonitorRun {
  EepromImage eeprom() const { return eeprom_of(state); }
  size_t count(const std::string& part) const { return occurrences(run.screen, part); }
};

// Uses EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that has
// a result.
Result run_session(const Session& session) {
  BinaryOptions options;
  options.args = {"2"};  // IBM PC on COM1, no prompt
  if (session.full_menu) options.args.push_back("--full-menu");
  options.files = session.files;
  // The final "e" leaves the main menu, so a session's keys must end with the program back there;
  // a screen still waiting would take it.
  options.input = session.keys + "e";
  Result result{run_binary_on(session.state, options)};
  EXPECT_EQ(result.run.exit_status, 0) << result.run.errors;
  return result;
}

class EepromServiceBinary : public ::testing::TestWithParam<bool> {};

// Save, restart on a monitor that differs everywhere, load with Enter alone.
TEST_P(EepromServiceBinary, SaveThenLoadReproducesTheMonitor) {
  const bool full = GetParam();
  Session save;
  save.full_menu = full;
  save.keys = (full ? full_menu() : service_menu()).choose(5) + "image.txt\n";
  const Result saved = run_session(save);
  const std::string file = saved.run.file("image.txt");
  // A row of 16 bytes takes 49 characters, so 896 bytes make 56 rows and 56 * 49 = 2744. A wrong
  // size stops the test before the load is tried with a bad file.
  ASSERT_EQ(file.size(), 2744u);
  EXPECT_EQ(file, eeprom_image_format(monitor_bytes()));
  EXPECT_EQ(saved.run.file(MEMO), "image.txt");

  Session load;
  load.full_menu = full;
  load.state = monitor_with(other_bytes());
  // The second run is handed both the image and the memo, as Enter alone works only if the memo
  // supplies the name.
  load.files = {{"image.txt", file}, {MEMO, saved.run.file(MEMO)}};
  load.keys =
      (full ? full_menu() : service_menu()).choose(0) + "\n";  // the memo's name, after a restart
  const Result loaded = run_session(load);
  EXPECT_NE(loaded.run.screen.find("FILE -> EEPROM FILE NAME  (q or Q escape)[image.txt] : "),
            std::string::npos);
  EepromImage expected = monitor_bytes();
  if (!full) expected[0x0A0] = other_bytes()[0x0A0];  // the service menu spares the EHT byte
  EXPECT_EQ(loaded.eeprom(), expected);
  // One write for each byte and no repeats: 896 in the full menu, one fewer where 0x0A0 is spared.
  EXPECT_EQ(trace_lines(loaded.run.trace, "W ").size(), full ? 896u : 895u);
}

// googletest accepts only letters and digits in these name suffixes, and they must be unique.
INSTANTIATE_TEST_SUITE_P(BothMenus, EepromServiceBinary, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "FullMenu" : "ServiceMenu"; });

TEST(EepromServiceBinaryTest, VerifyCleanThenWithOneDifferingByte) {
  EepromImage file = monitor_bytes();
  Session clean;
  clean.full_menu = true;
  clean.files = {{"image.txt", eeprom_image_format(file)}};
  clean.keys = full_menu().choose(14) + "image.txt\n" + "x";
  const Result ok = run_session(clean);
  EXPECT_NE(ok.run.screen.find(" NOW CHECKING !!\n"), std::string::npos);
  EXPECT_EQ(ok.count("AD:"), 0u);
  EXPECT_EQ(ok.run.file(MEMO), "image.txt");

  // Only the file's copy changes; the monitor keeps monitor_bytes(), so exactly one address
  // differs.
  file[0x010] ^= 0x01;
  Session differ = clean;
  differ.files = {{"image.txt", eeprom_image_format(file)}};
  const Result one = run_session(differ);
  EXPECT_EQ(one.count("AD:"), 1u);
  char line[64];
  std::snprintf(line, sizeof line, "\rAD:  10  FILE: %4x    EEPROM: %4x\n", file[0x010],
                monitor_bytes()[0x010]);
  EXPECT_NE(one.run.screen.find(line), std::string::npos) << one.run.screen;
}

TEST(EepromServiceBinaryTest, QCancelsWithoutTouchingAnything) {
  for (const char* line : {"q\n", "Q\n"}) {
    Session session;
    // The memo names a real image with other contents, so a "q" wrongly taken as Enter would load
    // it and show up as writes.
    session.files = {{MEMO, "kept.img"}, {"kept.img", eeprom_image_format(other_bytes())}};
    MenuKeys menu = service_menu();
    session.keys = menu.choose(0) + line;
    session.keys += menu.choose(5) + line;
    const Result result = run_session(session);
    EXPECT_TRUE(trace_lines(result.run.trace, "W ").empty()) << line;
    // Commands 51 to 54 read the EEPROM's four pages; none may appear, so the save must stop at
    // the prompt, before it reads.
    for (const char* page_read : {"R 51 ", "R 52 ", "R 53 ", "R 54 "}) {
      EXPECT_TRUE(trace_lines(result.run.trace, page_read).empty()) << line;
    }
    EXPECT_EQ(result.run.file(MEMO), "kept.img");
    EXPECT_EQ(result.run.file("kept.img"), eeprom_image_format(other_bytes()));
  }
}

TEST(EepromServiceBinaryTest, CorruptTruncatedAndDosFiles) {
  const std::string good = eeprom_image_format(other_bytes());
  std::string corrupt = good;
  // The damaged row holds bytes from 40 * 16 = 0x280, yet no write is expected: the text must be
  // checked before the first byte is sent.
  corrupt[1 + 49 * 40 + 2] = 'x';  // row 40, first field
  std::string dos;
  for (char c : good) dos += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Each of the 56 line ends gains one character: 2744 + 56 = 2800.
  ASSERT_EQ(dos.size(), 2800u);
  struct Case {
    const char* name;
    std::string text;
    size_t writes;  // from the start of the file
    const char* says;
  };
  // The truncated text keeps 20 whole rows, 20 * 16 = 320 bytes, which are still written; unlike a
  // corrupt file, a short one is loaded as far as it goes.
  const Case cases[] = {
      {"corrupt", corrupt, 0, " NOTHING WAS WRITTEN TO THE EEPROM\n"},
      {"truncated", good.substr(0, 1 + 49 * 20), 320, " FILE HOLDS ONLY 320 OF 896 BYTES"},
      {"dos", dos, 896, nullptr},
  };
  for (const auto& c : cases) {
    Session session;
    session.full_menu = true;
    session.files = {{"file.img", c.text}};
    // A load that ends with a message gets an extra key, so that the closing "e" still reaches the
    // main menu.
    session.keys = full_menu().choose(0) + "file.img\n" + (c.says ? "x" : "");
    const Result result = run_session(session);
    EXPECT_EQ(trace_lines(result.run.trace, "W ").size(), c.writes) << c.name;
    EepromImage expected = monitor_bytes();
    for (size_t a = 0; a < c.writes; ++a) expected[a] = other_bytes()[a];
    EXPECT_EQ(result.eeprom(), expected) << c.name;
    if (c.says) {
      EXPECT_NE(result.run.screen.find(c.says), std::string::npos) << c.name;
    }
  }
}

TEST(EepromServiceBinaryTest, ASaveInterruptedByAGiveUpLeavesThePreviousFile) {
  Session session;
  // Command 0x52 reads page 1, so these parameters are the addresses 100 to 109 hex, each refused
  // ten times.
  for (uint16_t p = 0x00; p <= 0x09; ++p) session.state.faults.fail_on.push_back({0x52, p, 10});
  const std::string previous = eeprom_image_format(other_bytes());
  session.files = {{"image.txt", previous}};
  // One "c" gives up one byte, so ten are needed; the "x" then follows the message.
  session.keys = service_menu().choose(5) + "image.txt\n" + repeat("c", 10) + "x";
  const Result result = run_session(session);
  // The old file survives only if the save reads everything before replacing it.
  EXPECT_EQ(result.run.file("image.txt"), previous);
  EXPECT_NE(result.run.screen.find(" LINK GIVEN UP !! 10 BYTES NOT READ: 100-109\n"),
            std::string::npos);
  EXPECT_EQ(result.run.file(MEMO), "");
  size_t gave_up = 0;
  for (const auto& line : trace_lines(result.run.trace, "R 52 ")) {
    gave_up += line.find(" gave-up ") != std::string::npos;
  }
  EXPECT_EQ(gave_up, 10u);
}

TEST(EepromServiceBinaryTest, DirectAccessEntriesOfTheFullMenu) {
  Session session;
  session.full_menu = true;
  session.state.eeprom[0x37F] = 0x9C;
  // One statement per step: each choice moves on from where the last one left the bar.
  MenuKeys menu = full_menu();
  session.keys = menu.choose(11) + "37f\n" + "x";       // read
  // The value is wider than a byte; 0x1ff is cut to its low eight bits, hence the 0xFF expected
  // below.
  session.keys += menu.choose(12) + "123\n" + "1ff\n";  // write
  session.keys += menu.choose(13) + "abcd";             // dump: three pages, then the end
  const Result result = run_session(session);
  EXPECT_NE(result.run.screen.find("input address > 0xdata = 0x9c\n"), std::string::npos);
  EXPECT_EQ(result.state.eeprom[0x123], 0xFF);
  // Row 370 holds the last 16 of the 896 bytes, so finding it shows that the dump ran to its end.
  EXPECT_NE(result.run.screen.find("\n370|"), std::string::npos);
}

TEST(EepromServiceBinaryTest, TheEdidBlockAfterASettingPassesEdidDecode) {
  if (!have_edid_decode()) GTEST_SKIP() << EDID_DECODE_MISSING;
  Session session;
  // Starts from the factory contents, not the patterned bytes, because edid-decode needs a real
  // EDID block to parse.
  session.state = sim_factory_default();
  session.state.eeprom[0x37F] ^= 0xFF;  // the checksum must be made right again
  session.keys = service_menu().choose(9) + "3141592\n" + "23\n" + "2007\n";
  const Result result = run_session(session);
  const std::string decoded = edid_decode(result.state);
  EXPECT_NE(decoded.find("Serial Number: 3141592"), std::string::npos) << decoded;
  EXPECT_NE(decoded.find("Made in: week 23 of 2007"), std::string::npos) << decoded;
  const size_t checksum = decoded.find("Checksum: 0x");
  // Must be fatal: substr throws when given npos as its start.
  ASSERT_NE(checksum, std::string::npos) << decoded;
  const std::string line = decoded.substr(checksum, decoded.find('\n', checksum) - checksum);
  // edid-decode adds "should be" to this line when the sum is wrong; only this line is searched,
  // so remarks elsewhere do not count.
  EXPECT_EQ(line.find("should be"), std::string::npos) << line;
}

}  // namespace
