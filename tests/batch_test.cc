// SPDX-License-Identifier: GPL-2.0-or-later
// Batch mode end to end: the built program with operation options, the
// simulated monitor, and the files, streams and exit statuses a production
// script sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"
#include "tests/support/edid_decode.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/monitor_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/script_keys.h"

namespace {

using term_key::DOWN;
using term_key::UP;

// The contents a simulated monitor starts with unless a test says otherwise. The tests call this
// again to work out what they expect instead of keeping a copy, so it has to return the same bytes
// at each call.
EepromImage monitor_bytes() { return patterned_image(13, 5); }

// Differs from the monitor at every address.
EepromImage other_bytes() { return flipped(monitor_bytes(), 0x3C); }

// What one run of the program left behind: its output and files in run, and the monitor as it
// ended in state. It has no constructor and no data of its own, so run() can build it from a
// single braced value; a constructor added here would end that.
struct Result : MonitorRun {
  // Read from the monitor's final state, not from anything the program printed, so a test can tell
  // what was stored from what was reported.
  EepromImage eeprom() const { return eeprom_of(state); }
  // Counts the trace lines that begin with the prefix: "W " for writes, "R " for reads, "R 51 " to
  // "R 54 " for the four EEPROM pages. An exchange has one such line however often it was retried,
  // while attempts() counts the tries themselves.
  size_t lines(const std::string& prefix) const { return trace_lines(run.trace, prefix).size(); }
  // Attempts the link made: one "> " line each.
  size_t attempts() const { return lines("> "); }
};

// One start of the program. The tests fill it by position (arguments, monitor, files, environment,
// input), so the order of the fields matters: a new one belongs at the end, with a default.
struct Invocation {
  std::vector<std::string> args = {};
  // A test that gives only arguments gets a monitor holding monitor_bytes(). One that loads those
  // same bytes has to pass another monitor, or a load that did nothing would look like success.
  SimState state = monitor_with(monitor_bytes());
  std::map<std::string, std::string> files = {};
  std::map<std::string, std::string> env = {};
  std::string input = {};  // batch mode never reads it
};

// The invocation is left unchanged, so it can be altered and run again from the same starting
// monitor. To carry on with the monitor as a run left it, pass that result's state to the next
// invocation.
Result run(const Invocation& r) {
  BinaryOptions options;
  options.args = r.args;
  options.files = r.files;
  options.env = r.env;
  options.input = r.input;
  return {run_binary_on(r.state, options)};
}

// The interactive session's keys: the service menu's bar starts on entry 1.
std::string service_entry(int entry) {
  // Entry 0 gives one UP and Enter, entry 1 just Enter, entry 5 four DOWNs and Enter. At most one
  // of the two loops runs.
  std::string keys;
  for (int i = entry; i < 1; ++i) keys += UP;
  for (int i = 1; i < entry; ++i) keys += DOWN;
  return keys + "\r";
}

// Counts newline characters, so a last line without one is not counted. A message that must be
// exactly one line therefore has to end in a newline as well.
int count_lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The saved file feeds the loads below, so this first part stops the test with ASSERT when the
// save itself fails.
TEST(BatchMode, SaveThenLoadThenVerifyRoundTrips) {
  Invocation save{{"2", "--save=image.txt"}};
  const Result saved = run(save);
  ASSERT_EQ(saved.run.exit_status, 0) << saved.run.errors;
  EXPECT_EQ(saved.run.file("image.txt"), eeprom_image_format(monitor_bytes()));
  EXPECT_EQ(saved.run.screen, "saved 896 bytes to image.txt\n");
  EXPECT_EQ(saved.run.errors, "");  // no progress bar: standard error is no terminal
  EXPECT_EQ(saved.lines("W "), 0u);

  // The number of writes also picks the expected outcome further down: 895 means that 0a0 was left
  // out, 896 that --all took it too.
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    size_t writes;
  };
  const Case cases[] = {
      {"service rule", {}, 895},
      {"all", {"--all"}, 896},
  };
  for (const Case& c : cases) {
    // The load and the verify share one run and one file. The monitor starts with bytes that
    // differ at every address, so a byte that was skipped shows up in the comparison.
    Invocation load{{"--pc-type=2", "--load=image.txt", "--verify=image.txt"},
                    monitor_with(other_bytes()),
                    {{"image.txt", saved.run.file("image.txt")}}};
    // --all lands after the operations on the command line and still governs the load before it,
    // as the 896 writes show.
    load.args.insert(load.args.end(), c.extra.begin(), c.extra.end());
    const Result loaded = run(load);
    EepromImage expected = monitor_bytes();
    // The EHT byte stays as it was unless --all: the verify then names it.
    if (c.writes == 895) expected[0x0A0] = other_bytes()[0x0A0];
    EXPECT_EQ(loaded.eeprom(), expected) << c.name;
    EXPECT_EQ(loaded.lines("W "), c.writes) << c.name;
    // The read-back covers just the bytes that were written, the verify all of them: 895 + 896 =
    // 1791 page reads under the service rule, 896 + 896 = 1792 with --all. The chassis check is a
    // read too, but not of these four pages, so it stays out of the sum.
    EXPECT_EQ(loaded.lines("R 51 ") + loaded.lines("R 52 ") + loaded.lines("R 53 ") +
                  loaded.lines("R 54 "),
              c.writes + 896)
        << c.name << ": the read-back, then the verify";
    if (c.writes == 896) {
      EXPECT_EQ(loaded.run.exit_status, 0) << loaded.run.errors;
      EXPECT_EQ(loaded.run.screen,
                "loaded 896 bytes from image.txt, read back and verified\n"
                "verified 896 bytes against image.txt: all match\n");
    } else {
      // The load succeeds, and the status of 1 comes from the verify after it: 0a0 still holds the
      // monitor's old byte, which differs from the file's.
      EXPECT_EQ(loaded.run.exit_status, 1) << c.name;
      EXPECT_NE(loaded.run.screen.find("loaded 895 bytes from image.txt (0a0 left as it was), "
                                       "read back and verified\n"),
                std::string::npos);
      EXPECT_EQ(loaded.run.errors, "fq36adj: --verify=image.txt: 1 byte differs: 0a0\n");
    }
  }
}

TEST(BatchMode, FilesGoBothWaysBetweenBatchAndTheInteractiveScreens) {
  // Saved in batch mode, loaded with the service menu's "Load data from FILE".
  const Result batch_saved = run({{"2", "--save=batch.img"}});
  ASSERT_EQ(batch_saved.run.exit_status, 0) << batch_saved.run.errors;
  // With a PC type and no operation the program opens its menus, and only then are the keys in
  // input read.
  Invocation interactive_load{{"2"}, monitor_with(other_bytes())};
  interactive_load.files = {{"batch.img", batch_saved.run.file("batch.img")}};
  // Entry 0 is the load screen; the file name ends with Enter, and the final "e" leaves the menu
  // so that the program can finish with status 0.
  interactive_load.input = service_entry(0) + "batch.img\n" + "e";
  const Result loaded = run(interactive_load);
  EXPECT_EQ(loaded.run.exit_status, 0);
  EepromImage expected = monitor_bytes();
  // The service menu's load keeps 0a0 just as a batch load without --all does, so that byte is
  // still the monitor's own.
  expected[0x0A0] = other_bytes()[0x0A0];
  EXPECT_EQ(loaded.eeprom(), expected);

  // Saved with "Save data to FILE", loaded in batch mode.
  Invocation interactive_save{{"2"}};
  interactive_save.input = service_entry(5) + "menu.img\n" + "e";
  const Result menu_saved = run(interactive_save);
  ASSERT_EQ(menu_saved.run.exit_status, 0);
  // Both monitors held the same bytes, so the two ways of saving have to produce the same file,
  // character for character.
  EXPECT_EQ(menu_saved.run.file("menu.img"), batch_saved.run.file("batch.img"));
  Invocation batch_load{{"2", "--load=menu.img", "--all"}, monitor_with(other_bytes())};
  batch_load.files = {{"menu.img", menu_saved.run.file("menu.img")}};
  const Result batch_loaded = run(batch_load);
  EXPECT_EQ(batch_loaded.run.exit_status, 0) << batch_loaded.run.errors;
  // With --all even 0a0 comes from the file, so no byte of the expected image needs patching here.
  EXPECT_EQ(batch_loaded.eeprom(), monitor_bytes());
}

TEST(BatchMode, NoVerifyWritesWithoutReadingBack) {
  Invocation load{{"2", "--load=new.img", "--no-verify"}};
  load.files = {{"new.img", eeprom_image_format(other_bytes())}};
  const Result result = run(load);
  EXPECT_EQ(result.run.exit_status, 0) << result.run.errors;
  // 896 bytes less 0a0, which stays out because --all is not given.
  EXPECT_EQ(result.lines("W "), 895u);
  EXPECT_EQ(result.lines("R "), 1u);  // the chassis check alone
  EXPECT_EQ(result.run.screen,
            "loaded 895 bytes from new.img (0a0 left as it was), not read back\n");
}

TEST(BatchMode, AFileFromDosWithCapitalsAndCommasLoads) {
  std::string dos;
  // 896 bytes make 56 full rows of 16, so the text ends in a carriage return and line feed and not
  // in a comma. The longest field is two digits and those two characters, five bytes with the
  // terminator.
  for (int a = 0; a < EEPROM_SIZE; ++a) {
    char field[8];
    std::snprintf(field, sizeof field, "%02X%s", other_bytes()[a], a % 16 == 15 ? "\r\n" : ",");
    dos += field;
  }
  const Result loaded =
      run({{"2", "--load=DOS.IMG", "--all"}, monitor_with(monitor_bytes()), {{"DOS.IMG", dos}}});
  EXPECT_EQ(loaded.run.exit_status, 0) << loaded.run.errors;
  EXPECT_EQ(loaded.eeprom(), other_bytes());
}

TEST(BatchMode, AMismatchExitsOneAndNamesTheAddresses) {
  // Flipping one bit guarantees a difference whatever the byte was. One address stands alone and
  // two are neighbours, so the summary has to show both a single address and a range: "010
  // 2a0-2a1".
  EepromImage file = monitor_bytes();
  file[0x010] ^= 0x01;
  file[0x2A0] ^= 0x80;
  file[0x2A1] ^= 0x80;
  const Result verified = run({{"2", "--verify=image.txt", "--dump"},
                               monitor_with(monitor_bytes()),
                               {{"image.txt", eeprom_image_format(file)}}});
  EXPECT_EQ(verified.run.exit_status, 1);
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "AD:  10  FILE: %4x    EEPROM: %4x\n"
                "AD: 2a0  FILE: %4x    EEPROM: %4x\n"
                "AD: 2a1  FILE: %4x    EEPROM: %4x\n",
                file[0x010], monitor_bytes()[0x010], file[0x2A0], monitor_bytes()[0x2A0],
                file[0x2A1], monitor_bytes()[0x2A1]);
  // The dump after it is not run: the first failure ends the run.
  EXPECT_EQ(verified.run.screen, expected);
  EXPECT_EQ(verified.run.errors, "fq36adj: --verify=image.txt: 3 bytes differ: 010 2a0-2a1\n");
}

TEST(BatchMode, TheBackupHoldsTheEepromAsItWasBeforeTheLoad) {
  // The backup has to be read in full before the load's first write. The two images differ at
  // every address, so a single byte saved too late would spoil the comparison with before.img.
  const Result loaded = run({{"2", "--backup=before.img", "--load=new.img", "--all"},
                             monitor_with(monitor_bytes()),
                             {{"new.img", eeprom_image_format(other_bytes())}}});
  EXPECT_EQ(loaded.run.exit_status, 0) << loaded.run.errors;
  EXPECT_EQ(loaded.run.file("before.img"), eeprom_image_format(monitor_bytes()));
  EXPECT_EQ(loaded.eeprom(), other_bytes());
  EXPECT_EQ(loaded.run.screen,
            "saved 896 bytes to before.img (backup)\n"
            "loaded 896 bytes from new.img, read back and verified\n");

  // A backup over the file being loaded would lose it: refused before anything.
  const Result refused = run({{"2", "--backup=./new.img", "--load=new.img"},
                              monitor_with(monitor_bytes()),
                              {{"new.img", eeprom_image_format(other_bytes())}}});
  // "./new.img" and "new.img" are two spellings of one file, so comparing the option texts would
  // not catch the clash. The refusal is a usage error, status 2, made before even the chassis
  // check.
  EXPECT_EQ(refused.run.exit_status, 2);
  EXPECT_EQ(refused.run.file("new.img"), eeprom_image_format(other_bytes()));
  EXPECT_EQ(refused.attempts(), 0u);
}

TEST(BatchMode, ABadFileIsRefusedBeforeAnythingIsWritten) {
  std::string corrupt = eeprom_image_format(other_bytes());
  corrupt[1 + 49 * 3 + 4] = 'z';  // row 3, second field
  // The leading newline and 20 whole rows: 20 * 16 = 320 bytes, all well formed. The file is
  // refused for its length alone.
  const std::string short_file = eeprom_image_format(other_bytes()).substr(0, 1 + 49 * 20);
  // The text in says is matched as the start of the message, so wording that follows it, such as
  // the system's own error text, may vary.
  struct Case {
    const char* file;
    const char* says;
  };
  const Case cases[] = {
      {"corrupt.img", "fq36adj: --load=corrupt.img: corrupt.img: line 5, column 5: "},
      {"short.img",
       "fq36adj: --load=short.img: short.img holds only 320 of 896 bytes; "
       "nothing was written\n"},
      {"missing.img", "fq36adj: --load=missing.img: cannot read missing.img: No such file"},
  };
  for (const Case& c : cases) {
    const Result result = run({{"2", std::string("--load=") + c.file},
                               monitor_with(monitor_bytes()),
                               {{"corrupt.img", corrupt}, {"short.img", short_file}}});
    EXPECT_EQ(result.run.exit_status, 2) << c.file;
    EXPECT_EQ(result.run.errors.rfind(c.says, 0), 0u) << result.run.errors;
    EXPECT_EQ(count_lines(result.run.errors), 1) << result.run.errors;
    // The whole file has to be read and checked before the first write; a load that wrote as it
    // parsed would have stored the rows ahead of the bad field.
    EXPECT_EQ(result.lines("W "), 0u) << c.file;
    EXPECT_EQ(result.eeprom(), monitor_bytes()) << c.file;
  }
}

TEST(BatchMode, DumpReadAndWrite) {
  SimState state = monitor_with(monitor_bytes());
  // A known last byte, seen twice below: by --read=37f and as the final cell of the dump.
  state.eeprom[0x37F] = 0x9C;
  // Operations run in the order given: the second read sees 45 because the write came before it,
  // and the dump shows it too. Addresses are hexadecimal with or without 0x.
  const Result result =
      run({{"2", "--read=37f", "--write=0x123=45", "--read=123", "--dump"}, state});
  EXPECT_EQ(result.run.exit_status, 0) << result.run.errors;
  EXPECT_EQ(result.state.eeprom[0x123], 0x45);
  char head[64];
  std::snprintf(head, sizeof head, "37f: 9c\n123: %02x -> 45\n123: 45\n", monitor_bytes()[0x123]);
  ASSERT_EQ(result.run.screen.rfind(head, 0), 0u) << result.run.screen;
  const std::string dump = result.run.screen.substr(std::string(head).size());
  EXPECT_EQ(dump.rfind("   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n"
                       "---+------------------------------------------------\n"
                       "  0|  0 ff",
                       0),
            0u)
      << dump;
  // Two heading lines and 896 / 16 = 56 rows.
  EXPECT_EQ(count_lines(dump), 2 + 56);
  const size_t row = dump.find("\n120|");
  ASSERT_NE(row, std::string::npos);
  // The match starts at the newline, so 5 skips it and "120|". Cells are three characters wide,
  // and three of them (120, 121, 122) come before the one for 123.
  EXPECT_EQ(dump.substr(row + 5 + 3 * 3, 3), " 45");
  EXPECT_EQ(dump.substr(dump.size() - 4), " 9c\n");
}

// The text after "label" up to the end of its line, trimmed.
std::string field(const std::string& text, const std::string& label) {
  // Takes the first place the label occurs, at the start of a line or not. A missing label gives a
  // "<no ...>" text that names it, so a failed comparison shows what was absent.
  const size_t at = text.find(label);
  if (at == std::string::npos) return "<no " + label + ">";
  size_t from = at + label.size();
  while (from < text.size() && text[from] == ' ') ++from;
  // If no newline follows, the length worked out here is far larger than the text left, and substr
  // stops at the end of the text. A label with nothing after it gives an empty string.
  return text.substr(from, text.find('\n', from) - from);
}

TEST(BatchMode, EdidSetThenShowAgreesWithEdidDecode) {
  SimState state = sim_factory_default();
  // The checksum is made wrong first, so the "(valid)" further down can only come from --edid-set
  // having rewritten it.
  state.eeprom[0x37F] ^= 0x5A;  // the setting makes the checksum right again
  const Result set = run({{"2", "--edid-set=serial=3141592,week=23,year=2007"}, state});
  ASSERT_EQ(set.run.exit_status, 0) << set.run.errors;
  EXPECT_EQ(field(set.run.screen, "Serial number:"), "3141592");

  // Only the week: the serial and the year stay.
  Invocation week_only{{"2", "--edid-set=week=41"}, set.state};
  const Result week = run(week_only);
  ASSERT_EQ(week.run.exit_status, 0) << week.run.errors;
  const Result shown = run({{"2", "--edid-show"}, week.state});
  ASSERT_EQ(shown.run.exit_status, 0) << shown.run.errors;
  const std::string show = shown.run.screen;
  EXPECT_EQ(field(show, "Header:"), "valid (00 ff ff ff ff ff ff 00)");
  EXPECT_EQ(field(show, "Serial number:"), "3141592");
  EXPECT_EQ(field(show, "Made in:"), "week 41 of 2007");
  // The value is "0x", two digits and a space, five characters, with the verdict behind it.
  EXPECT_EQ(field(show, "Checksum:").substr(5), "(valid)");
  EXPECT_EQ(shown.lines("W "), 0u);

  // Skipping ends the test here, so the checks of the program's own output come first and run even
  // where edid-decode is not installed.
  if (!have_edid_decode()) GTEST_SKIP() << EDID_DECODE_MISSING;
  const std::string decoded = edid_decode(shown.state);
  EXPECT_EQ(field(decoded, "Manufacturer:"), field(show, "Manufacturer:"));
  const std::string product = field(show, "Product code:");
  // The program prints more after the product code, so it is cut at the first space; without a
  // space the whole field is compared.
  EXPECT_EQ(field(decoded, "Model:"), product.substr(0, product.find(' ')));
  EXPECT_EQ(field(decoded, "Serial Number:"), field(show, "Serial number:"));
  EXPECT_EQ(field(decoded, "Made in:"), field(show, "Made in:"));
  EXPECT_EQ(field(decoded, "EDID Structure Version & Revision:"), field(show, "EDID version:"));
  // edid-decode adds "(should be 0x..)" to a wrong checksum.
  EXPECT_EQ(field(decoded, "Checksum:"), field(show, "Checksum:").substr(0, 4));
}

TEST(BatchMode, EdidShowSaysWhenTheChecksumIsWrong) {
  SimState state = sim_factory_default();
  const uint8_t good = state.eeprom[0x37F];
  // One more than the right value is wrong for certain, and the cast makes ff wrap to 00.
  state.eeprom[0x37F] = static_cast<uint8_t>(good + 1);
  const Result shown = run({{"2", "--edid-show"}, state});
  // Showing is no check: a wrong checksum is reported in the text and the status stays 0.
  EXPECT_EQ(shown.run.exit_status, 0);
  char expected[64];
  std::snprintf(expected, sizeof expected, "0x%02x (wrong, should be 0x%02x)", good + 1, good);
  EXPECT_EQ(field(shown.run.screen, "Checksum:"), expected);
}

TEST(BatchMode, DiffOfFilesThatDifferInOneByteReportsExactlyThatByte) {
  EepromImage second = monitor_bytes();
  // The test needs this value to differ from the pattern's byte at 123; if the pattern changes,
  // look here first.
  second[0x123] = 0x7E;
  const std::map<std::string, std::string> files = {{"a.img", eeprom_image_format(monitor_bytes())},
                                                    {"b.img", eeprom_image_format(second)}};
  // No PC type is given, since comparing two files needs no monitor. The monitor state only fills
  // its place before the files.
  const Result differ = run({{"--diff=a.img,b.img"}, sim_factory_default(), files});
  EXPECT_EQ(differ.run.exit_status, 1);
  char line[64];
  std::snprintf(line, sizeof line, "AD: 123  FILE1: %4x    FILE2:   7e\n", monitor_bytes()[0x123]);
  EXPECT_EQ(differ.run.screen, line);
  EXPECT_EQ(differ.run.errors, "fq36adj: --diff=a.img,b.img: 1 byte differs: 123\n");
  EXPECT_EQ(differ.run.trace, "");  // offline: no link was opened

  const Result same = run({{"--diff=a.img,a.img"}, sim_factory_default(), files});
  EXPECT_EQ(same.run.exit_status, 0);
  EXPECT_EQ(same.run.screen, "a.img and a.img: all 896 bytes match\n");
}

TEST(BatchMode, AFewFailedExchangesAreRetriedUnattended) {
  struct Case {
    uint32_t failures;
    const char* retries;
    int status;
    size_t attempts_of_the_check;
  };
  // Ten attempts, then --retries rounds of ten more (2 by default).
  const Case cases[] = {
      {3, nullptr, 0, 4},         {25, nullptr, 0, 26},       {25, "--retries=1", 3, 20},
      {10, "--retries=0", 3, 10}, {10, "--retries=1", 0, 11},
  };
  for (const Case& c : cases) {
    Invocation save{{"2", "--save=image.txt"}};
    if (c.retries) save.args.push_back(c.retries);
    // The first exchanges of a run belong to the chassis check, so all the failures fall on it and
    // its trace line alone tells the number of attempts.
    save.state.faults.fail_exchanges = c.failures;
    const Result result = run(save);
    EXPECT_EQ(result.run.exit_status, c.status) << c.failures << " " << result.run.errors;
    const auto check = trace_lines(result.run.trace, "R 56 02 ");
    ASSERT_EQ(check.size(), 1u);
    // The line ends with the number of attempts. The leading space keeps an expected 4 from
    // matching a 14.
    const std::string attempts = " " + std::to_string(c.attempts_of_the_check);
    EXPECT_EQ(check[0].substr(check[0].size() - attempts.size()), attempts) << check[0];
    EXPECT_EQ(result.lines("bell"), 0u);  // nobody is asked
    if (c.status == 0) {
      EXPECT_EQ(result.run.file("image.txt"), eeprom_image_format(monitor_bytes()));
    } else {
      EXPECT_NE(result.run.errors.find("(link failure)"), std::string::npos);
      EXPECT_EQ(result.run.file("image.txt"), "");
    }
  }
}

TEST(BatchMode, AnUnresponsiveMonitorFailsWithStatusThreeWritingNothing) {
  for (const char* retries : {"--retries=0", "--retries=2", "--retries=5"}) {
    Invocation load{{"2", "--load=new.img", "--all", retries}};
    load.files = {{"new.img", eeprom_image_format(other_bytes())}};
    load.state.faults.unresponsive = true;
    const Result result = run(load);
    // "--retries=" is ten characters long, so the number starts at offset 10. --retries=2 gives 1
    // + 2 = 3 rounds, 30 attempts.
    EXPECT_EQ(result.run.exit_status, 3);
    // Bounded: the chassis check's attempts, and not one more.
    const size_t rounds = 1 + std::stoul(std::string(retries).substr(10));
    EXPECT_EQ(result.attempts(), 10 * rounds) << retries;
    EXPECT_EQ(result.lines("W "), 0u);
    EXPECT_EQ(result.eeprom(), monitor_bytes());
    EXPECT_EQ(result.run.errors,
              "fq36adj: no answer from the monitor on COM1 to the chassis check after " +
                  std::to_string(10 * rounds) +
                  " attempts (link failure): check the cable, the PC type and the power; "
                  "nothing was written\n");
  }
}

TEST(BatchMode, AMonitorThatFallsSilentDuringALoadIsAccountedFor) {
  // The chassis check and 100 writes are answered; then nothing more.
  Invocation load{{"2", "--load=new.img", "--all"}};
  load.files = {{"new.img", eeprom_image_format(other_bytes())}};
  load.state.faults.unresponsive = true;
  // One chassis check and 100 writes, addresses 000 to 063, since 100 is 64 in hexadecimal. The
  // write of 064 is the first to go unanswered.
  load.state.faults.after = 101;
  const Result result = run(load);
  EXPECT_EQ(result.run.exit_status, 3);
  EXPECT_EQ(result.run.errors,
            "fq36adj: --load=new.img: link failure writing 064 after 30 attempts; written "
            "000-063, 064 unknown, not written 065-37f\n");
  // The 100 answered writes and the one given up, which has a single line for its 30 attempts.
  // Nothing is tried after it.
  EXPECT_EQ(result.lines("W "), 101u);
  const auto gave_up = trace_lines(result.run.trace, "W 11 64 ");
  ASSERT_EQ(gave_up.size(), 1u);
  EXPECT_NE(gave_up[0].find("gave-up 30"), std::string::npos);
  EepromImage expected = monitor_bytes();
  for (int a = 0; a < 0x64; ++a) expected[a] = other_bytes()[a];
  EXPECT_EQ(result.eeprom(), expected);

  // Lost during the read-back: every byte went out, the check is what stopped.
  load.state.faults.after = 1 + 896 + 10;
  const Result read_back = run(load);
  EXPECT_EQ(read_back.run.exit_status, 3);
  EXPECT_EQ(read_back.run.errors,
            "fq36adj: --load=new.img: link failure reading back 00a after 30 attempts; the load "
            "was complete, 000-009 read back\n");
  EXPECT_EQ(read_back.eeprom(), other_bytes());

  // With a backup the message says where the old contents are.
  load.args.push_back("--backup=old.img");
  // Here the 896 are the backup's reads, which come before the load although --backup stands last.
  // The line is lost 100 exchanges into the load, when old.img is already complete.
  load.state.faults.after = 1 + 896 + 100;
  const Result backed = run(load);
  EXPECT_EQ(backed.run.exit_status, 3);
  EXPECT_EQ(backed.run.file("old.img"), eeprom_image_format(monitor_bytes()));
  EXPECT_NE(backed.run.errors.find("; the EEPROM as it was is in old.img\n"), std::string::npos)
      << backed.run.errors;
}

TEST(BatchMode, ASaveThatLosesTheLinkLeavesThePreviousFile) {
  Invocation save{{"2", "--save=image.txt"}};
  save.files = {{"image.txt", "the previous image\n"}};
  // Command 52 with parameter 23 reads address 123. The save fails partway, with many bytes
  // already read, so a file written as the bytes came in would have destroyed the previous one.
  save.state.faults.fail_on.push_back({0x52, 0x23, 1000});
  const Result result = run(save);
  EXPECT_EQ(result.run.exit_status, 3);
  EXPECT_EQ(result.run.file("image.txt"), "the previous image\n");
  EXPECT_EQ(result.run.errors,
            "fq36adj: --save=image.txt: link failure reading 123 after 30 attempts; image.txt "
            "was not written\n");
  EXPECT_EQ(result.run.screen, "");
}

TEST(BatchMode, AnotherChassisExitsFourWithoutTouchingTheEeprom) {
  Invocation load{{"2", "--load=new.img"}};
  load.files = {{"new.img", eeprom_image_format(other_bytes())}};
  load.state.chassis_id = 11;
  const Result result = run(load);
  EXPECT_EQ(result.run.exit_status, 4);
  EXPECT_EQ(result.run.errors,
            "fq36adj: the monitor answers 11 (0x000b) to the chassis check, not 12: not an FQ36 "
            "chassis; nothing was written\n");
  // An answer that came through but names another chassis is final: it is not asked for again,
  // unlike an exchange that failed.
  EXPECT_EQ(result.lines("R "), 1u);
  EXPECT_EQ(result.lines("W "), 0u);
}

TEST(BatchMode, ThePcTypeComesFromTheOptionTheArgumentOrAdjpc) {
  // connected_to is the port where the simulated monitor sits, so status 0 proves that the program
  // chose that port. A status of 3 means it chose a port and got no answer, 2 that it had none to
  // choose.
  struct Case {
    std::vector<std::string> args;
    const char* adjpc;
    const char* connected_to;
    int status;
  };
  const Case cases[] = {
      {{"--pc-type=3", "--read=0"}, nullptr, "com2", 0},
      {{"3", "--read=0"}, nullptr, "com2", 0},
      {{"--read=0"}, "DOSV2", "com2", 0},
      {{"--read=0"}, "PC98", "pc98", 0},
      {{"--pc-type=2", "--read=0"}, "DOSV2", "com1", 0},  // the option before the environment
      {{"--pc-type=2", "--read=0"}, nullptr, "com2", 3},  // the wrong port: nobody answers
      {{"--read=0"}, nullptr, "com1", 2},                 // none at all
      {{"--read=0"}, "dosv", "com1", 2},                  // not a name the table knows
      {{"4", "--read=0"}, nullptr, "com1", 2},
  };
  for (const Case& c : cases) {
    Invocation r{c.args};
    r.state.connected_to = c.connected_to;
    // A null adjpc leaves the variable out of the environment altogether, which is not the same as
    // setting it to an empty text.
    if (c.adjpc) r.env["ADJPC"] = c.adjpc;
    const Result result = run(r);
    EXPECT_EQ(result.run.exit_status, c.status) << c.args[0] << " " << result.run.errors;
    EXPECT_EQ(result.run.screen.find("\x1b"), std::string::npos);  // nothing drawn, no countdown
    EXPECT_EQ(result.run.screen.find("Please Wait"), std::string::npos);
    if (c.status == 2) {
      EXPECT_EQ(result.attempts(), 0u);
    }
  }
}

TEST(BatchMode, BadUsageIsOneLineAndStatusTwoBeforeAnyExchange) {
  // Each case names a PC type, so none is refused for lack of one; the last names it twice, which
  // is an error in itself. Several sit just past a limit: 380 follows the last address 37f, 100
  // and week 256 do not fit a byte, and EDID counts its years from 1990.
  const std::vector<std::vector<std::string>> cases = {
      {"2", "--read=380"},
      {"2", "--write=10"},
      {"2", "--write=10=100"},
      {"2", "--edid-set=week=256"},
      {"2", "--edid-set=year=1989"},
      {"2", "--edid-set=serial=1,serial=2"},
      {"2", "--edid-set=colour=3"},
      {"2", "--diff=a.img"},
      {"2", "--dump=x"},
      {"2", "--save="},
      {"2", "--retries=-1"},
      {"2", "--quiet"},
      {"2", "--json", "--dump"},
      {"2", "--all", "--save=x"},
      {"2", "--backup=b.img", "--save=x"},
      {"2", "--probe", "--dump"},
      {"2", "--full-menu", "--dump"},
      {"--pc-type=2", "3", "--dump"},
  };
  for (const auto& args : cases) {
    const Result result = run({args});
    EXPECT_EQ(result.run.exit_status, 2) << args[1];
    EXPECT_EQ(result.run.errors.rfind("fq36adj: ", 0), 0u) << args[1];
    EXPECT_EQ(result.attempts(), 0u) << args[1];
    EXPECT_EQ(result.run.screen, "") << args[1];
  }
}

TEST(BatchMode, InfoAsTextAndAsJson) {
  SimState state = sim_factory_default();
  // Each DAC gets its own value, so a label paired with the wrong one fails: 4e at H.MOIRE is 40 +
  // 14, and 55 at SUB-CONTRAST G is 40 + 21, the offsets in decimal. The two set apart below try a
  // value wider than a byte and one of a single digit.
  for (int i = 0; i < SIM_DAC_COUNT; ++i) state.dacs[i] = static_cast<uint16_t>(0x40 + i);
  state.dacs[10] = 0x24A;
  state.dacs[22] = 0x9;
  // The page prints the counts in hexadecimal: 4000 is fa0 and, below, 16667 is 411b.
  state.fh_count = {4000};
  state.fv_count = {16667};
  state.sync_status = 0x13;
  state.status = {0x21, 0, 0x10, 0, 0x1B};  // moire shown, H moire on, V off
  state.power_state = 1;
  state.timing_number = {9};

  const Result text = run({{"2", "--info"}, state});
  ASSERT_EQ(text.run.exit_status, 0) << text.run.errors;
  const std::string page = text.run.screen;
  for (const char* line :
       {"fH              64.0 kHz, count fa0, sync +\n",
        "fV              60.0 Hz, count 411b, "
        "sync +\n",
        "H.SIZE          24a\n", "OSD CONTRAST    9\n", "H.MOIRE         4e ON\n",
        "V.MOIRE         4f OFF\n", "SUB-CONTRAST G  55\n", "COLOR           6500K\n",
        "VIDEO LEVEL     1.0Vpp\n", "Clamp pulse     sync backporch\n",
        "DPMS            STAND BY\n", "Signal          USER PRESET 1\n", "Input           D-SUB\n",
        "Sync type       Separate\n", "LOCK OUT        OFF\n", "Lock            LOCK\n",
        "LANGUAGE        FRA\n"}) {
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
  }
  EXPECT_EQ(page.find("CONVERGENCE"), std::string::npos);

  const Result json = run({{"2", "--info", "--json"}, state});
  ASSERT_EQ(json.run.exit_status, 0) << json.run.errors;
  // With exceptions switched off, bad JSON gives a discarded value, which the next line turns into
  // a failure that shows the text.
  const nlohmann::json doc = nlohmann::json::parse(json.run.screen, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << json.run.screen;
  EXPECT_EQ(doc["fh"]["khz"], 64.0);
  EXPECT_EQ(doc["fh"]["count"], 4000);
  EXPECT_EQ(doc["fv"]["hz"], 60.0);
  EXPECT_EQ(doc["dacs"]["h_size"], 0x24A);
  EXPECT_EQ(doc["dacs"]["h_moire"], 0x4E);
  EXPECT_EQ(doc["dacs"]["h_moire_on"], true);
  EXPECT_EQ(doc["dacs"]["v_moire_on"], false);
  EXPECT_EQ(doc["dacs"].size(), 27u + 2u);  // 27 DACs, two moire switches
  EXPECT_EQ(doc["color"], "6500K");
  EXPECT_EQ(doc["signal"], "USER PRESET 1");
  EXPECT_EQ(doc["timing_number"], 9);
  EXPECT_EQ(doc["language"], "FRA");
  EXPECT_EQ(doc["dpms"], "STAND BY");
  // The readings the page takes, once each, and nothing written.
  EXPECT_EQ(json.lines("R "), 1u + 2 + 27 + 3 + 1 + 1 + 1);
  EXPECT_EQ(json.lines("W "), 0u);
}

TEST(BatchMode, TheColourNamesComeFromColorDat) {
  Invocation r{{"2", "--info"}, sim_factory_default()};
  // The line starting with # is not taken as a colour, so PAPER-WHITE is the first entry and its
  // name replaces the built-in 6500K.
  r.files = {{"color.dat", "# name\nPAPER-WHITE 1 1 1 1\n"}};
  const Result result = run(r);
  EXPECT_EQ(result.run.exit_status, 0);
  EXPECT_NE(result.run.screen.find("COLOR           PAPER-WHITE\n"), std::string::npos)
      << result.run.screen;
}

TEST(BatchMode, TheMemoFileOfTheMenusIsLeftAlone) {
  Invocation r{{"2", "--save=a.img", "--verify=a.img"}};
  // The remembered name differs from the a.img that both operations use, so an update by either of
  // them would show.
  r.files = {{"FQ36adj.usp", "kept.img"}};
  const Result result = run(r);
  EXPECT_EQ(result.run.exit_status, 0) << result.run.errors;
  EXPECT_EQ(result.run.file("FQ36adj.usp"), "kept.img");
}

}  // namespace

TEST(BatchMode, ACheckedSaveTakesEachByteOnlyWhenTwoReadingsAgree) {
  // Clean line: exactly two page reads a byte.
  const Result clean = run({{"2", "--checked", "--save=image.txt"}});
  ASSERT_EQ(clean.run.exit_status, 0) << clean.run.errors;
  EXPECT_EQ(clean.run.file("image.txt"), eeprom_image_format(monitor_bytes()));
  EXPECT_EQ(
      clean.lines("R 51 ") + clean.lines("R 52 ") + clean.lines("R 53 ") + clean.lines("R 54 "),
      2u * EEPROM_SIZE);

  // A noisy line: the plain save lets a few wrong bytes through the 8-bit
  // checksum; the checked one does not.
  SimState noisy = monitor_with(monitor_bytes());
  noisy.faults.bit_error_rate = 0.01;
  // A fixed seed makes the noise repeat from run to run. The test needs at least one wrong byte to
  // get past the checksum in the plain save, so a change to the rate, the seed or the order of
  // exchanges may call for another seed.
  noisy.faults.seed = 7;
  // Twenty retries allow 10 * 21 = 210 attempts an exchange, so that the noise shows as wrong
  // bytes and not as a link failure with status 3.
  const Result plain = run({{"2", "--retries=20", "--save=image.txt"}, noisy});
  ASSERT_EQ(plain.run.exit_status, 0) << plain.run.errors;
  EXPECT_NE(plain.run.file("image.txt"), eeprom_image_format(monitor_bytes()));
  // Starts from the same monitor, rate and seed as the plain save; --checked is the one difference
  // between the two command lines.
  const Result checked = run({{"2", "--retries=20", "--checked", "--save=image.txt"}, noisy});
  ASSERT_EQ(checked.run.exit_status, 0) << checked.run.errors;
  EXPECT_EQ(checked.run.file("image.txt"), eeprom_image_format(monitor_bytes()));
}
