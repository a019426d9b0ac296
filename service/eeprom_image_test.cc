// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "service/eeprom_image_format.h"
#include "shell/main_menu.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_directory.h"
#include "tests/support/text.h"

namespace {

// Runs the save, load and verify screens against a simulated monitor and compares what they print,
// what they send over the link and what they leave on disk. run_screen starts a session from a
// monitor state, feeds it the typed keys and returns the screen text, the link trace and the
// monitor's final state, which a test can pass to the next run to chain a load and a verify. Files
// and the memo of the last name live in the fixture's directory, so runs within one test share
// them. A run whose keys end while the screen still waits comes back with returned false.
constexpr int16_t FULL_MENU = 0;
constexpr int16_t SERVICE_MENU = 1;

// In the three prompts %s stands for the name kept in the memo; without a memo the brackets stay
// empty.
constexpr const char* SAVE_PROMPT = "EEPROM -> FILE NAME (q or Q escape) [%s] : ";
constexpr const char* LOAD_PROMPT = "FILE -> EEPROM FILE NAME  (q or Q escape)[%s] : ";
constexpr const char* VERIFY_PROMPT = "FILE vs EEPROM VERIFY  FILE NAME  (q or Q escape) [%s] : ";

using Screen = void (*)();

// Fills the single %s of a prompt. A result longer than 255 characters would be cut, which the
// prompts and the short names used here stay well below.
std::string printf_string(const char* format, const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, format, name.c_str());
  return text;
}

// A monitor whose bytes are all different from their neighbours, with the
// extremes of the field layout at the start.
EepromImage monitor_bytes() {
  EepromImage bytes = patterned_image(7, 3);
  // A one-digit value among the first fields shows the padding: the file starts with "  0", " ff",
  // "  5".
  bytes[2] = 0x05;
  return bytes;
}

// Another image that differs from the monitor at every address.
EepromImage other_bytes() {
  EepromImage bytes = monitor_bytes();
  // XOR with a non-zero constant never gives the same byte back, so no address can match by
  // chance; 00 at address 0 becomes 5a.
  for (auto& b : bytes) b ^= 0x5A;
  return bytes;
}

// The screen echo of save and load: header, rule, rows led by their address.
std::string echo_of(const std::array<uint16_t, EEPROM_SIZE>& values, int count = EEPROM_SIZE) {
  std::string text = std::string(IMAGE_SCREEN_HEADER) + IMAGE_SCREEN_RULE;
  char field[16];
  for (int a = 0; a < count; ++a) {
    // The address goes out before the first of its 16 fields, with the line end in front, so the
    // echo ends without one. Address 0x10 starts its row with " 10|".
    if (a % 16 == 0) {
      std::snprintf(field, sizeof field, "\n%3x|", a);
      text += field;
    }
    // The width is a minimum: 5 prints as "  5", while 0x1ff takes three digits and makes its row
    // one character longer.
    std::snprintf(field, sizeof field, " %2x", values[a]);
    text += field;
  }
  return text;
}

// Widens the bytes for the overload above, which takes 16-bit values because the echo shows a
// file's number whole, even above ff.
std::string echo_of(const EepromImage& bytes) {
  std::array<uint16_t, EEPROM_SIZE> values{};
  for (int a = 0; a < EEPROM_SIZE; ++a) values[a] = bytes[a];
  return echo_of(values);
}

// The summary lines of the calls that gave up.
std::vector<std::string> gave_up(const std::string& trace) {
  std::vector<std::string> lines;
  for (const auto& line : trace_lines(trace, "")) {
    // Searches inside the line, since the words come after the start of a trace line.
    if (line.find(" gave-up ") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// The default state is built anew for each call, so a run sees the changes of an earlier one only
// when it is handed that run's state.
ScreenRun run_screen(Screen screen, int16_t mode, const std::string& keys,
                     const SimState& state = monitor_with(monitor_bytes())) {
  ScreenSession session(state);
  // A global that the load screen depends on: in service mode it leaves one byte unwritten.
  // Setting it on each run keeps a mode from carrying over to the next.
  menu_mode = mode;
  return session.capture(keys, screen);
}

// GoogleTest builds a new fixture object for each test, so each test starts with its own
// directory. The file counts rely on it being empty at first.
class EepromImageScreens : public ::testing::Test {
 protected:
  TempDirectory dir;
};

TEST_F(EepromImageScreens, SaveWritesTheWholeEepromByteExact) {
  const ScreenRun out = run_screen(eeprom_save_file, SERVICE_MENU, "image.txt\n");
  ASSERT_TRUE(out.returned);
  const std::string file = dir.read("image.txt");
  EXPECT_EQ(file.size(), 2744u);
  EXPECT_EQ(file, eeprom_image_format(monitor_bytes()));
  EXPECT_EQ(file.substr(0, 10), "\n  0 ff  5");
  // Compares the whole screen: after a complete save nothing follows the echo, and no key is
  // awaited, as the typed keys end with the name.
  EXPECT_EQ(out.screen, printf_string(SAVE_PROMPT, "") + echo_of(monitor_bytes()));
  EXPECT_EQ(out.reads().size(), 896u);
  EXPECT_TRUE(out.writes().empty());
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "image.txt");  // no line end after the name
  EXPECT_EQ(dir.file_count(), 2);                     // no temporary left behind
}

// The file differs from the monitor at every address, so equal contents afterwards prove that each
// byte was written.
TEST_F(EepromImageScreens, LoadOfTheFullMenuWritesAll896Bytes) {
  dir.write("other.img", eeprom_image_format(other_bytes()));
  const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU, "other.img\n");
  ASSERT_TRUE(out.returned);
  EXPECT_EQ(eeprom_of(out.state), other_bytes());
  EXPECT_EQ(out.writes().size(), 896u);
  EXPECT_TRUE(out.reads().empty()) << "the load writes without reading back";
  EXPECT_EQ(out.screen, printf_string(LOAD_PROMPT, "") + echo_of(other_bytes()));
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "other.img");
}

TEST_F(EepromImageScreens, LoadOfTheServiceMenuSparesTheEhtByte) {
  dir.write("other.img", eeprom_image_format(other_bytes()));
  const ScreenRun out = run_screen(eeprom_load_file, SERVICE_MENU, "other.img\n");
  ASSERT_TRUE(out.returned);
  EepromImage expected = other_bytes();
  expected[0x0A0] = monitor_bytes()[0x0A0];
  EXPECT_EQ(eeprom_of(out.state), expected);
  // One write fewer than the 896 of the full menu, for the byte at 0x0A0.
  EXPECT_EQ(out.writes().size(), 895u);
  // The command selects the 256-byte page and the parameter is the low byte of the address: 11 a0
  // is address 0a0, just as 12 23 is 123. rfind with position 0 tests only the start of the line.
  for (const auto& line : out.writes()) EXPECT_NE(line.rfind("W 11 a0 ", 0), 0u) << line;
  // The spared byte is echoed with the file's value all the same.
  EXPECT_EQ(out.screen, printf_string(LOAD_PROMPT, "") + echo_of(other_bytes()));
}

// The first character alone decides, so "Qkept.img" cancels too and a name beginning with q cannot
// be entered at these prompts.
TEST_F(EepromImageScreens, QOrAnyLineStartingWithQCancelsWithoutTouchingAnything) {
  dir.write(IMAGE_NAME_MEMO, "kept.img");
  dir.write("kept.img", eeprom_image_format(other_bytes()));
  const std::pair<Screen, const char*> screens[] = {
      {eeprom_save_file, SAVE_PROMPT},
      {eeprom_load_file, LOAD_PROMPT},
      {eeprom_verify_file, VERIFY_PROMPT},
  };
  for (const auto& [screen, prompt] : screens) {
    for (const char* line : {"q\n", "Q\n", "quality.usp\n", "Qkept.img\n"}) {
      const ScreenRun out = run_screen(screen, FULL_MENU, line);
      EXPECT_TRUE(out.returned) << line;
      EXPECT_EQ(out.screen, printf_string(prompt, "kept.img")) << line;
      // An empty trace means that not even a read went over the link.
      EXPECT_EQ(out.trace, "") << line;
      EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "kept.img") << line;
      // The two files are the memo and kept.img; a save that had gone ahead would have added one.
      EXPECT_EQ(dir.file_count(), 2) << line;
    }
  }
}

// With no memo to fall back on, the name stays empty and opening fails. The save is among the
// screens, so the file count of 0 also shows that it creates neither an image nor a memo.
TEST_F(EepromImageScreens, EnterAloneWithoutAMemoCannotOpenAFile) {
  for (Screen screen : {eeprom_save_file, eeprom_load_file, eeprom_verify_file}) {
    const ScreenRun out = run_screen(screen, FULL_MENU, "\n");
    EXPECT_TRUE(out.returned);  // no key is awaited
    EXPECT_TRUE(out.screen.ends_with(" FILE OPEN ERROR !!\n")) << out.screen;
    EXPECT_EQ(out.trace, "");
    EXPECT_EQ(dir.file_count(), 0);
  }
  // A name that is not there, or too long to be one, fails the same way.
  for (const std::string& line : {std::string("missing.img\n"), std::string(64, 'n') + "\n"}) {
    const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU, line);
    EXPECT_TRUE(out.screen.ends_with(" FILE OPEN ERROR !!\n"));
    // A load that cannot open its file must not store the name in the memo either.
    EXPECT_EQ(dir.file_count(), 0);
  }
}

// Blanks alone count as no name, so both lines lead to the file named in the memo.
TEST_F(EepromImageScreens, EnterAloneOrBlanksTakeTheMemosName) {
  dir.write("other.img", eeprom_image_format(other_bytes()));
  dir.write(IMAGE_NAME_MEMO, "other.img");
  for (const char* line : {"\n", "   \n"}) {
    const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU, line);
    EXPECT_TRUE(out.screen.starts_with(printf_string(LOAD_PROMPT, "other.img"))) << line;
    EXPECT_EQ(eeprom_of(out.state), other_bytes()) << line;
  }
  // The first word of a typed line is the name; the rest is dropped.
  dir.write("second.img", eeprom_image_format(monitor_bytes()));
  // The final x answers the key wait at the end of a verify. The file equals the default monitor,
  // so no difference may be reported.
  const ScreenRun out = run_screen(eeprom_verify_file, FULL_MENU, "  second.img and more\nx");
  EXPECT_TRUE(out.returned);
  EXPECT_FALSE(contains(out.screen, "AD:"));
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "second.img");
}

TEST_F(EepromImageScreens, ACorruptFileIsRefusedBeforeAnyWrite) {
  std::string text = eeprom_image_format(other_bytes());
  text.replace(1 + 49 * 30 + 4, 2, "zz");  // row 30, second field
  dir.write(IMAGE_NAME_MEMO, "kept.img");
  dir.write("bad.img", text);
  const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU, "bad.img\nx");
  EXPECT_TRUE(out.returned);
  // 481 valid numbers stand before the bad one (30 * 16 + 1), so no write at all shows that the
  // whole file is parsed before the first byte is sent.
  EXPECT_TRUE(out.writes().empty());
  EXPECT_EQ(eeprom_of(out.state), monitor_bytes());
  EXPECT_TRUE(contains(out.screen,
                       " FILE ERROR !! bad.img: line 32, column 5: \"zz\" is not a hexadecimal "
                       "number\n NOTHING WAS WRITTEN TO THE EEPROM\n\x1b[5;46mHit any key"))
      << out.screen;
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "kept.img");
  // Until the key comes, the refusal stays on screen.
  EXPECT_FALSE(run_screen(eeprom_load_file, FULL_MENU, "bad.img\n").returned);
}

TEST_F(EepromImageScreens, VerifyAcceptsBlanksAndLineEndsOnlyBetweenNumbers) {
  std::string text = eeprom_image_format(monitor_bytes());
  text.replace(4, 1, ",");  // "  0 ff" becomes "  0,ff"
  dir.write("comma.img", text);
  const ScreenRun load = run_screen(eeprom_load_file, FULL_MENU, "comma.img\n");
  EXPECT_EQ(load.writes().size(), 896u) << "the load takes a single comma";
  const ScreenRun verify = run_screen(eeprom_verify_file, FULL_MENU, "comma.img\nx");
  EXPECT_TRUE(verify.returned);
  // As with a refused load, the parse comes first: no byte is read for a file that cannot be
  // compared.
  EXPECT_TRUE(verify.reads().empty());
  EXPECT_TRUE(contains(verify.screen,
                       "line 2, column 4: \",ff\" is not a hexadecimal number\n"
                       " NOTHING WAS COMPARED\n"))
      << verify.screen;
}

TEST_F(EepromImageScreens, ATruncatedFileLoadsWhatItHoldsAndSaysSo) {
  const std::string full = eeprom_image_format(other_bytes());
  // Six rows of 16 and 4 more fields make 100 numbers, addresses 000 to 063. The message therefore
  // names 064-37f as the rest.
  dir.write("short.img", full.substr(0, 1 + 49 * 6 + 12));  // 6 rows and 4 fields: 100 bytes
  const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU, "short.img\nx");
  EXPECT_TRUE(out.returned);
  // Behind the last number of the file the monitor must keep its old bytes.
  EepromImage expected = monitor_bytes();
  for (int a = 0; a < 100; ++a) expected[a] = other_bytes()[a];
  EXPECT_EQ(eeprom_of(out.state), expected);
  EXPECT_EQ(out.writes().size(), 100u);
  EXPECT_TRUE(contains(out.screen,
                       "\n FILE HOLDS ONLY 100 OF 896 BYTES: 064-37f NOT WRITTEN !!\n"
                       "\x1b[5;46mHit any key"))
      << out.screen;
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "short.img");  // as after a full load
}

TEST_F(EepromImageScreens, ADosFileLoadsAndVerifiesAsTheToolsOwn) {
  const std::string dos = dos_text(eeprom_image_format(other_bytes()));
  // Makes sure that the carriage returns are really there; otherwise the test would pass on an
  // ordinary file.
  ASSERT_EQ(dos.size(), 2800u);
  dir.write("DOS.IMG", dos);
  const ScreenRun load = run_screen(eeprom_load_file, FULL_MENU, "DOS.IMG\n");
  EXPECT_TRUE(load.returned);
  EXPECT_EQ(eeprom_of(load.state), other_bytes());
  EXPECT_EQ(load.screen, printf_string(LOAD_PROMPT, "") + echo_of(other_bytes()));
  // Starts from the monitor as the load left it, so the same file has to compare equal.
  const ScreenRun verify = run_screen(eeprom_verify_file, FULL_MENU, "DOS.IMG\nx", load.state);
  EXPECT_TRUE(verify.returned);
  EXPECT_FALSE(contains(verify.screen, "AD:"));
}

TEST_F(EepromImageScreens, VerifyOfAFreshSavePrintsNoReportLine) {
  const ScreenRun save = run_screen(eeprom_save_file, FULL_MENU, "fresh.img\n");
  // The empty line takes the name that the save has just put into the memo, and x answers the
  // closing key wait.
  const ScreenRun out = run_screen(eeprom_verify_file, FULL_MENU, "\nx", save.state);
  EXPECT_TRUE(out.returned);
  std::string expected = printf_string(VERIFY_PROMPT, "fresh.img") + " NOW CHECKING !!\n";
  char progress[8];
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    // The carriage return makes each address overwrite the one before. From 100 on, the number
    // takes three digits.
    std::snprintf(progress, sizeof progress, "\r%2x", a);
    expected += progress;
  }
  expected += "\r\x1b[5;46mHit any key\x1b[m > ";
  EXPECT_EQ(out.screen, expected);
  EXPECT_EQ(out.reads().size(), 896u);
  EXPECT_TRUE(out.writes().empty());
}

// The report line comes straight after the progress number of the same address, hence "\r10"
// directly before "\rAD:  10".
TEST_F(EepromImageScreens, VerifyReportsExactlyTheOneDifferingByte) {
  EepromImage file = monitor_bytes();
  file[0x010] = 0x3C;
  dir.write("one.img", eeprom_image_format(file));
  const ScreenRun out = run_screen(eeprom_verify_file, FULL_MENU, "one.img\n");
  EXPECT_FALSE(out.returned) << "waits for a key after the report";
  char line[64];
  std::snprintf(line, sizeof line, "\rAD:  10  FILE:   3c    EEPROM: %4x\n",
                monitor_bytes()[0x010]);
  EXPECT_TRUE(contains(out.screen, std::string("\r10") + line)) << out.screen;
  size_t reports = 0;
  // Resuming one character behind the last hit finds each further report and lets the loop end.
  for (size_t at = out.screen.find("AD:"); at != std::string::npos;
       at = out.screen.find("AD:", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 1u);
  EXPECT_TRUE(out.screen.ends_with("\r\x1b[5;46mHit any key\x1b[m > "));
  EXPECT_FALSE(dir.exists(IMAGE_NAME_MEMO)) << "the memo is rewritten after the key";
}

TEST_F(EepromImageScreens, NumbersAboveFfLoadTheirLowBitsAndFailTheVerify) {
  std::string text = eeprom_image_format(monitor_bytes());
  // Replaces the whole three-character field of address 0, its leading blank included. The line
  // end before it still separates the number.
  text.replace(1, 3, "1ff");  // address 0 holds 0x1ff
  dir.write("wide.img", text);
  const ScreenRun load = run_screen(eeprom_load_file, FULL_MENU, "wide.img\n");
  // Only the low eight bits reach the monitor, while the echo below shows the number as it stands
  // in the file.
  EXPECT_EQ(load.state.eeprom[0], 0xFF);
  EXPECT_TRUE(contains(load.screen, "\n  0| 1ff ff"));
  const ScreenRun verify = run_screen(eeprom_verify_file, FULL_MENU, "wide.img\nx", load.state);
  // The verify compares the full number: 1ff is not ff, although this same file was loaded just
  // before.
  EXPECT_TRUE(contains(verify.screen, "\rAD:   0  FILE:  1ff    EEPROM:   ff\n"));
}

TEST_F(EepromImageScreens, VerifyOfAShortFileSaysWhatWasNotChecked) {
  // Three numbers that match the monitor's first three bytes, without the column layout, which the
  // parser does not demand.
  dir.write("short.img", "\n 0 ff 5");
  const ScreenRun out = run_screen(eeprom_verify_file, FULL_MENU, "short.img\nx");
  EXPECT_TRUE(out.returned);
  // Only addresses that the file covers are read; the missing ones are named in the report
  // instead.
  EXPECT_EQ(out.reads().size(), 3u);
  EXPECT_FALSE(contains(out.screen, "AD:"));
  EXPECT_TRUE(contains(out.screen, "\r FILE HOLDS ONLY 3 OF 896 BYTES: 003-37f NOT CHECKED !!\n"));
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "short.img");
}

// Faults of the simulated monitor: the next count attempts of command
// (with parameter) fail; ten of them make one give-up when answered "c".
SimState failing(std::initializer_list<SimFailOn> fail_on) {
  SimState state = monitor_with(monitor_bytes());
  // Each entry is a command, its parameter and the number of attempts that fail: {0x12, 0x23, 10}
  // makes the write to address 123 be given up once.
  state.faults.fail_on = fail_on;
  return state;
}

// A save replaces the old file only when every byte was read. A single given-up read would leave
// an incomplete image, so both file and memo stay as they were.
TEST_F(EepromImageScreens, ASaveWithGivenUpReadsLeavesThePreviousFileAsItWas) {
  const std::string previous = eeprom_image_format(other_bytes());
  dir.write("image.txt", previous);
  dir.write(IMAGE_NAME_MEMO, "kept.img");
  std::vector<SimFailOn> faults;
  // Command 52 reads the page from 100 on, so these are the addresses 100 to 109, each failing
  // long enough for one give-up. That takes ten c keys, and x answers the report.
  for (uint16_t p = 0x00; p <= 0x09; ++p) faults.push_back({0x52, p, 10});
  SimState state = monitor_with(monitor_bytes());
  state.faults.fail_on = faults;
  const ScreenRun out = run_screen(eeprom_save_file, FULL_MENU,
                                   "image.txt\n"
                                   "cccccccccc"
                                   "x",
                                   state);
  EXPECT_TRUE(out.returned);
  EXPECT_EQ(gave_up(out.trace).size(), 10u);
  EXPECT_EQ(out.reads().size(), 896u) << "the save reads on after a give-up";
  EXPECT_EQ(dir.read("image.txt"), previous);
  EXPECT_EQ(dir.file_count(), 2) << "no temporary left behind";
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "kept.img");
  EXPECT_TRUE(contains(out.screen,
                       "\n LINK GIVEN UP !! 10 BYTES NOT READ: 100-109\n"
                       " FILE NOT SAVED: image.txt IS AS IT WAS\n"
                       "\x1b[5;46mHit any key"))
      << out.screen;
}

// Unlike the save, a load with a failed byte still stores the name in the memo: the file itself
// was good, and the other bytes have been written.
TEST_F(EepromImageScreens, ALoadWithAGivenUpWriteGoesOnAndReportsIt) {
  dir.write("other.img", eeprom_image_format(other_bytes()));
  const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU,
                                   "other.img\n"
                                   "c"
                                   "x",
                                   failing({{0x12, 0x23, 10}}));
  EXPECT_TRUE(out.returned);
  EepromImage expected = other_bytes();
  expected[0x123] = monitor_bytes()[0x123];  // a write given up is not applied
  EXPECT_EQ(eeprom_of(out.state), expected);
  EXPECT_TRUE(contains(out.screen,
                       "\n LINK GIVEN UP !! 1 BYTE NOT WRITTEN: 123\n"
                       "\x1b[5;46mHit any key"))
      << out.screen;
  EXPECT_EQ(dir.read(IMAGE_NAME_MEMO), "other.img");
}

// Thirty unanswered attempts, at ten to a prompt, make three prompts. Each rings the bell once and
// is answered with a return for another try, so no byte is lost.
TEST_F(EepromImageScreens, ALoadThroughASilenceRetriedAtThePromptCompletes) {
  dir.write("other.img", eeprom_image_format(other_bytes()));
  SimState state = monitor_with(monitor_bytes());
  state.faults.after = 300;
  state.faults.unresponsive_for = 30;
  const ScreenRun out = run_screen(eeprom_load_file, FULL_MENU,
                                   "other.img\n"
                                   "\r\r\r",
                                   state);
  EXPECT_TRUE(out.returned) << "no report, so no key wait";
  EXPECT_EQ(trace_lines(out.trace, "bell").size(), 3u);
  EXPECT_EQ(eeprom_of(out.state), other_bytes());
  EXPECT_TRUE(gave_up(out.trace).empty());
}

// Command 51 with parameter 10 is address 010, whose read is given up. Address 011 differs as
// well, which shows that the comparison goes on behind the gap.
TEST_F(EepromImageScreens, VerifyDoesNotCompareAByteItCouldNotRead) {
  EepromImage file = monitor_bytes();
  file[0x010] = 0xFF;  // the give-up stand-in would hide this difference...
  file[0x011] ^= 1;    // ...and the next one is real
  dir.write("one.img", eeprom_image_format(file));
  const ScreenRun out = run_screen(eeprom_verify_file, FULL_MENU,
                                   "one.img\n"
                                   "c"
                                   "x",
                                   failing({{0x51, 0x10, 10}}));
  EXPECT_TRUE(out.returned);
  EXPECT_FALSE(contains(out.screen, "AD:  10"));
  EXPECT_TRUE(contains(out.screen, "AD:  11"));
  EXPECT_TRUE(contains(out.screen,
                       "\r LINK GIVEN UP !! 1 BYTE NOT READ: 010\n"
                       " THOSE BYTES WERE NOT COMPARED\n"))
      << out.screen;
}

}  // namespace
