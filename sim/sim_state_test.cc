// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

// Checks the simulated monitor's state from its factory values, through the JSON reader and
// writer, to the file on disk. Most tests start from sim_factory_default, since parsing and
// loading lay a document over a state that is already filled in, and then compare whole states so
// that a stray change to another field shows up. The round-trip tests share everything_changed.
// Tests that touch the disk work in a TempDir, which makes a fresh folder and removes it with its
// contents at the end of the scope.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the name it chose over the six X's, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/fq36adj-state-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

// Pins the default state that the other tests build on. Counts are vectors, and the default holds
// one reading in each; an empty connected_to means the monitor is not tied to a port.
TEST(SimFactoryDefault, IsAnFq36ShowingPresetTwo) {
  const SimState s = sim_factory_default();
  EXPECT_EQ(s.chassis_id, 12);
  EXPECT_EQ(s.id_word, 0x001C);
  EXPECT_EQ(s.timing_number, std::vector<uint16_t>{2});
  EXPECT_EQ(s.fh_count, std::vector<uint16_t>{8135});
  EXPECT_EQ(s.fv_count, std::vector<uint16_t>{16683});
  EXPECT_EQ(s.faults, SimFaults{});
  EXPECT_TRUE(s.connected_to.empty());
  // Reducing a value that already fits its DAC leaves it as it is, so equality here means no
  // default is wider than its DAC.
  for (int dac = 0; dac < SIM_DAC_COUNT; ++dac) {
    EXPECT_EQ(sim_dac_reduce(dac, s.dacs[dac]), s.dacs[dac]) << "DAC " << dac;
  }
  // A value above 0xFF cannot be stored in one EEPROM byte, which is why the preset record below
  // gives this DAC two.
  EXPECT_GT(s.dacs[0x0A], 0xFF) << "H.SIZE uses its 10 bits";
  // The stored NON-VSR values are the ones the DACs show.
  EXPECT_EQ(s.eeprom[0x0A0], s.dacs[0x11]);
  EXPECT_EQ(s.eeprom[0x0A1], s.dacs[0x06]);
  // The user-preset area is erased and its markers are in place.
  for (unsigned a = 0x1C0; a <= 0x282; ++a) EXPECT_EQ(s.eeprom[a], 0xFF) << std::hex << a;
  EXPECT_EQ(s.eeprom[0x039], 0x01);
  EXPECT_EQ(s.eeprom[0x040], 0xEF);
}

// The current counts and DACs must equal the record of the preset the monitor says it shows;
// changing one side of the default without the other fails here.
TEST(SimFactoryDefault, PresetTwoRecordHoldsThePresentGeometry) {
  const SimState s = sim_factory_default();
  const uint16_t a = *sim_preset_address(2);
  EXPECT_EQ(a, 0x120);
  // Words in a record are stored high byte first: the horizontal count takes bytes 0 and 1, the
  // vertical count 2 and 3, and DAC 0x0A 4 and 5.
  EXPECT_EQ(s.eeprom[a] << 8 | s.eeprom[a + 1], s.fh_count[0]);
  EXPECT_EQ(s.eeprom[a + 2] << 8 | s.eeprom[a + 3], s.fv_count[0]);
  EXPECT_EQ(s.eeprom[a + 4] << 8 | s.eeprom[a + 5], s.dacs[0x0A]);
  // The remaining DACs take one byte each. The loop starts at 1 because entry 0 is the two-byte
  // value checked above, so entry 1 lands at a + 6, right after it.
  for (size_t i = 1; i < SIM_PRESET_DACS.size(); ++i) {
    EXPECT_EQ(s.eeprom[a + 5 + i], s.dacs[SIM_PRESET_DACS[i]]) << "DAC " << +SIM_PRESET_DACS[i];
  }
}

// User records are 15 bytes long and start at preset 8. Preset 20 is thus at 0x1C0 + 180 = 0x274
// and its last byte at 0x274 + 14 = 0x282, the end of the area the default test expects erased.
// Numbers past 20 give an empty optional, so a caller must test the result before dereferencing
// it.
TEST(SimPresetAddress, FactoryThenUserRecords) {
  EXPECT_EQ(sim_preset_address(7), 0x170);
  EXPECT_EQ(sim_preset_address(8), 0x1C0);
  EXPECT_EQ(sim_preset_address(20), 0x1C0 + 12 * 15);
  EXPECT_EQ(*sim_preset_address(20) + 15 - 1, 0x282) << "the last record ends the user area";
  EXPECT_FALSE(sim_preset_address(21));
  EXPECT_FALSE(sim_preset_address(255));
}

// Reads the block by the byte offsets of the EDID standard: the fixed header, version 1 at 0x12,
// revision 3 at 0x13, and the maker, week and year fields.
TEST(SimFactoryDefault, HoldsAnEdid13BaseBlock) {
  const SimState s = sim_factory_default();
  const uint8_t* e = &s.eeprom[SIM_EDID_ADDRESS];
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  EXPECT_TRUE(std::equal(header, header + 8, e));
  EXPECT_EQ(e[0x12], 1);
  EXPECT_EQ(e[0x13], 3);
  // The 128 bytes must add up to a multiple of 256. A change to one byte of the block therefore
  // needs the checksum byte adjusted too.
  unsigned sum = 0;
  for (int i = 0; i < 128; ++i) sum += e[i];
  EXPECT_EQ(sum % 256, 0u);
  // Three letters are packed into a big-endian word, five bits each, with 1 standing for A. FQX is
  // 6, 17 and 24, so 6 * 1024 + 17 * 32 + 24 = 6712, or 0x1A38.
  const unsigned maker = e[8] << 8 | e[9];
  const std::string id = {char('A' - 1 + ((maker >> 10) & 31)), char('A' - 1 + ((maker >> 5) & 31)),
                          char('A' - 1 + (maker & 31))};
  EXPECT_EQ(id, "FQX");
  EXPECT_EQ(e[0x10], 23) << "week";
  // The year is stored as an offset from 1990, so 1999 is the byte 9.
  EXPECT_EQ(e[0x11] + 1990, 1999) << "year";
}

TEST(SimFactoryDefault, EdidPassesAConformityCheck) {
  TempDir dir;
  // The tool's chatter goes to a scratch file, not to a device node.
  const std::string log = " >" + (dir.path / "check.log").string() + " 2>&1";
  // The shell's lookup returns non-zero when the tool is absent. The test is then skipped, so
  // machines without it can still run the suite.
  if (std::system(("command -v edid-decode" + log).c_str()) != 0) {
    GTEST_SKIP() << "edid-decode is not installed";
  }
  const SimState s = sim_factory_default();
  const fs::path file = dir.path / "edid.bin";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before the command below reads it.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(&s.eeprom[SIM_EDID_ADDRESS]), 128);
  const std::string command = "edid-decode --check " + file.string() + log;
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(SimStateParse, EmptyObjectKeepsTheDefault) {
  SimState s = sim_factory_default();
  std::string error;
  ASSERT_TRUE(sim_state_parse("{}", s, error)) << error;
  EXPECT_EQ(s, sim_factory_default());
}

// Merging goes down into nested objects: naming only faults.after leaves the other fault settings
// as they were, rather than resetting the whole faults object.
TEST(SimStateParse, MissingKeysKeepTheirValues) {
  SimState s = sim_factory_default();
  std::string error;
  ASSERT_TRUE(sim_state_parse(R"({"chassis_id": 11, "faults": {"after": 3}})", s, error)) << error;
  SimState expected = sim_factory_default();
  expected.chassis_id = 11;
  expected.faults.after = 3;
  EXPECT_EQ(s, expected);
}

// A bare number becomes a list of one, so the code that uses the state has one form to handle. The
// serializer test below checks the way back.
TEST(SimStateParse, CountsAreANumberOrAList) {
  SimState s = sim_factory_default();
  std::string error;
  ASSERT_TRUE(sim_state_parse(R"({"timing_number": 7, "fh_count": [4000, 4001, 32768],
                                  "fv_count": [16667]})",
                              s, error))
      << error;
  EXPECT_EQ(s.timing_number, std::vector<uint16_t>{7});
  EXPECT_EQ(s.fh_count, (std::vector<uint16_t>{4000, 4001, 32768}));
  EXPECT_EQ(s.fv_count, std::vector<uint16_t>{16667});
}

// Values too wide for a DAC are accepted and cut down, not refused. With 0xFFFF in every slot, the
// results show the widths: 8 bits for DAC 0x00, 10 for 0x0A, 4 for 0x16 and 0x17, and 1 for 0x1C.
// The array needs all SIM_DAC_COUNT entries, because a list of another length is an error.
TEST(SimStateParse, DacsAreReducedToTheirWidth) {
  nlohmann::json dacs = nlohmann::json::array();
  for (int d = 0; d < SIM_DAC_COUNT; ++d) dacs.push_back(0xFFFF);
  SimState s = sim_factory_default();
  std::string error;
  ASSERT_TRUE(sim_state_parse(nlohmann::json{{"dacs", dacs}}.dump(), s, error)) << error;
  EXPECT_EQ(s.dacs[0x00], 0xFF);
  EXPECT_EQ(s.dacs[0x0A], 0x3FF);
  EXPECT_EQ(s.dacs[0x16], 0x0F);
  EXPECT_EQ(s.dacs[0x17], 0x0F);
  EXPECT_EQ(s.dacs[0x1C], 0x01);
}

// One document that must be refused, with a fragment of its error. The fragment is searched for
// anywhere in the message, so it may stop before a long list of known keys.
struct BadState {
  const char* text;
  const char* message;  // what the error must say
};

// Errors name the place by its path, with list positions counted from 0, as in
// faults.fail_on[0].count. In the trailing comma case, column 19 is the closing brace, the first
// character the parser cannot accept. The key with a line break holds a JSON escape that decodes
// to a real newline; the message must escape it again or it would no longer be one line.
const BadState BAD_STATES[] = {
    {R"({"chasis_id": 12})", "unknown key \"chasis_id\" (known: chassis_id, "},
    {R"({"chassis_id": "12"})",
     "chassis_id: expected a whole number from 0 to 65535, got a string"},
    {R"({"chassis_id": -1})",
     "chassis_id: expected a whole number from 0 to 65535, got -1 (negative)"},
    {R"({"chassis_id": 65536})", "chassis_id: expected a whole number from 0 to 65535, got 65536"},
    {R"({"id_word": 12.5})", "id_word: expected a whole number from 0 to 65535, got 12.5"},
    {R"({"power_state": null})",
     "power_state: expected a whole number from 0 to 65535, got a null"},
    {R"({"sync_status": true})", "sync_status: expected a whole number from 0 to 65535, got true"},
    {R"({"timing_number": []})", "timing_number: expected a number or a non-empty list of numbers"},
    {R"({"fh_count": "4000"})",
     "fh_count: expected a number or a non-empty list of numbers, got a string"},
    {R"({"fv_count": [16667, -2]})",
     "fv_count[1]: expected a whole number from 0 to 65535, got -2"},
    {R"({"status": [1, 2, 3]})", "status: expected a list of 5 numbers, got a list of 3"},
    {R"({"status": [1, 2, 3, 4, 256]})",
     "status[4]: expected a whole number from 0 to 255, got 256"},
    {R"({"dacs": 5})", "dacs: expected a list of 29 numbers, got 5"},
    {R"({"eeprom": [1]})", "eeprom: expected a list of 896 numbers, got a list of 1"},
    {R"({"faults": []})", "faults: expected an object, got a list"},
    {R"({"faults": {"unresponsive": 1}})", "faults.unresponsive: expected true or false, got 1"},
    {R"({"faults": {"fail_exchanges": -3}})",
     "faults.fail_exchanges: expected a whole number from 0 to 4294967295, got -3 (negative)"},
    {R"({"faults": {"bit_error_rate": 1.5}})",
     "faults.bit_error_rate: expected a probability from 0 to 1, got 1.5"},
    {R"({"faults": {"bit_error_rate": -0.1}})",
     "faults.bit_error_rate: expected a probability from 0 to 1, got -0.1"},
    {R"({"faults": {"seed": -5}})", "faults.seed: expected a whole number"},
    {R"({"faults": {"after": "2"}})",
     "faults.after: expected a whole number from 0 to 4294967295, got a string"},
    {R"({"faults": {"unresponsive_for": -1}})",
     "faults.unresponsive_for: expected a whole number from 0 to 4294967295, got -1 (negative)"},
    {R"({"faults": {"fail_often": 2}})",
     "faults: unknown key \"fail_often\" (known: unresponsive, "},
    {R"({"faults": {"fail_on": {"command": 82}}})",
     "faults.fail_on: expected a list of objects, got an object"},
    {R"({"faults": {"fail_on": [7]}})", "faults.fail_on[0]: expected an object, got 7"},
    {R"({"faults": {"fail_on": [{"parameter": 3, "count": 1}]}})",
     "faults.fail_on[0]: needs a \"command\""},
    {R"({"faults": {"fail_on": [{"command": 82, "times": 1}]}})",
     "faults.fail_on[0]: unknown key \"times\" (known: command, parameter, count)"},
    {R"({"faults": {"fail_on": [{"command": 82, "parameter": 291}]}})",
     "faults.fail_on[0].parameter: expected a whole number from 0 to 255, got 291"},
    {R"({"faults": {"fail_on": [{"command": 82, "count": -1}]}})",
     "faults.fail_on[0].count: expected a whole number from 0 to 4294967295, got -1 (negative)"},
    {R"({"faults": {"fail_on": [{"command": 70000}]}})",
     "faults.fail_on[0].command: expected a whole number from 0 to 65535, got 70000"},
    {R"({"connected_to": "com3"})",
     R"(connected_to: expected "com1", "com2" or "pc98", got "com3")"},
    {R"({"connected_to": 2})", R"(connected_to: expected "com1", "com2" or "pc98", got 2)"},
    {R"({"key_presses": [1, 300]})",
     "key_presses[1]: expected a whole number from 0 to 255, got 300"},
    {R"([1, 2])", "expected a JSON object of state keys, got a list"},
    // One of the two values would be dropped unseen.
    {R"({"chassis_id": 12, "chassis_id": 11})", R"(key "chassis_id" is given twice)"},
    {R"({"faults": {"seed": 1, "seed": 2}})", R"(key "seed" is given twice)"},
    {R"({"chassis_id": 12,})", "not valid JSON: parse error at line 1, column 19"},
    {"", "not valid JSON: "},
    {R"({"c\nnected_to": 1})", R"(unknown key "c\nnected_to" (known: )"},
    {"{\"chassis_id\": 173e376266}", "not valid JSON: number overflow parsing \"173e376266\""},
};

// The second value of fv_count in [16667, -2] is bad while the first is good. Comparing with the
// default afterwards shows that the good 16667 was not left behind in the state.
TEST(SimStateParse, RefusesBadStatesWithOneClearLine) {
  for (const BadState& bad : BAD_STATES) {
    SCOPED_TRACE(bad.text);
    SimState s = sim_factory_default();
    std::string error;
    EXPECT_FALSE(sim_state_parse(bad.text, s, error));
    EXPECT_NE(error.find(bad.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(s, sim_factory_default()) << "a refused document changes nothing";
  }
}

// A huge key, text or token is quoted only in part: the line stays short.
TEST(SimStateParse, QuotesOnlyAnExcerptOfALongInput) {
  const std::string long_text(1 << 20, 'k');
  struct Case {
    std::string text;
    const char* message;
  };
  // The sizes count the whole text, not the excerpt. The overflowing number is a 1 and 1048576
  // zeros, hence 1048577. For a token with a control character, the parser writes that character
  // as eight, such as <U+000A>: 1 quote + 1048576 + 8 = 1048585. In the last case, the raw control
  // byte is the tenth character of the document.
  const Case cases[] = {
      {"{\"" + long_text + "\": 1}",
       "unknown key \"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\" (1048576 bytes)"},
      {"{\"connected_to\": \"" + long_text + "\"}",
       "got \"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\" (1048576 bytes)"},
      {"{\"chassis_id\": \"" + long_text + "\n\"}",
       "last read: \"\\\"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\" (1048585 bytes)"},
      {"{\"chassis_id\": 1" + std::string(1 << 20, '0') + "}",
       "number overflow parsing \"10000000000000000000000000000000...\" (1048577 bytes)"},
      // The parser says what it expected after the token: the reason stays whole.
      {"{\"" + long_text + "\x01\": 1}",
       "control character U+0001 (SOH) must be escaped to \\u0001; last read: "
       "\"\\\"kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk...\" (1048585 bytes); expected string literal"},
      {"{\"a\": 1, \x01 \"b\": 2}",
       "parse error at line 1, column 10: syntax error while parsing object key - invalid "
       "literal; last read: \"1, <U+0001>\"; expected string literal"},
  };
  for (const Case& c : cases) {
    SimState s = sim_factory_default();
    std::string error;
    EXPECT_FALSE(sim_state_parse(c.text, s, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error.substr(0, 300);
    // The bound holds the whole message, not just the quoted part, to a short line. On failure
    // only the first 300 characters are printed, so a message that did grow to a megabyte does not
    // flood the log.
    EXPECT_LT(error.size(), 400u) << error.substr(0, 300);
  }
}

// Gives each top-level key a value for the round-trip tests. A new field in SimState should be set
// here too, or losing it on the way to the file may go unnoticed.
SimState everything_changed() {
  SimState s = sim_factory_default();
  s.chassis_id = 13;
  s.id_word = 0x811C;
  s.power_state = 2;
  s.timing_number = {3, 255};
  s.fh_count = {4000, 0x8FA0, 4002};
  s.fv_count = {16000};
  s.sync_status = 0x1C;
  s.status = {0x92, 1, 2, 3, 0xFF};
  // Reading reduces DACs to their width, so the values must be reduced here as well or the state
  // read back would differ. DAC 0x1C would otherwise get 3 * 28 + 1 = 85, far beyond its single
  // bit.
  for (int d = 0; d < SIM_DAC_COUNT; ++d) s.dacs[d] = sim_dac_reduce(d, 3 * d + 1);
  // The cast keeps the low byte, so the pattern wraps: address 37 gives 259, stored as 3.
  for (int a = 0; a < SIM_EEPROM_SIZE; ++a) s.eeprom[a] = static_cast<uint8_t>(a * 7);
  s.faults.unresponsive = true;
  s.faults.fail_exchanges = 4;
  s.faults.bit_error_rate = 0.0125;
  // The largest 64-bit value. It survives only if the seed is written and read as an integer, as a
  // double cannot hold it exactly.
  s.faults.seed = 18446744073709551615u;
  s.faults.after = 9;
  s.faults.unresponsive_for = 30;
  // One entry with a parameter and one without, since the two are written differently.
  s.faults.fail_on = {{0x52, 0x23, 5}, {0x11, std::nullopt, 0}};
  s.connected_to = "pc98";
  s.key_presses = {0, 3, 1};
  return s;
}

TEST(SimStateSerialize, WritesEveryKeyAndReadsBackTheSame) {
  const SimState s = everything_changed();
  const std::string text = sim_state_serialize(s);
  const nlohmann::json doc = nlohmann::json::parse(text);
  for (const char* key :
       {"chassis_id", "id_word", "power_state", "timing_number", "fh_count", "fv_count",
        "sync_status", "status", "dacs", "eeprom", "faults", "connected_to", "key_presses"}) {
    EXPECT_TRUE(doc.contains(key)) << key;
  }
  EXPECT_EQ(doc["faults"]["fail_on"][0],
            (nlohmann::json{{"command", 82}, {"parameter", 35}, {"count", 5}}));
  // An entry without a parameter leaves the key out instead of writing null.
  EXPECT_FALSE(doc["faults"]["fail_on"][1].contains("parameter"));
  // Reading starts from the default, so a changed value that was not written would come back as
  // the default one and fail the comparison.
  SimState back = sim_factory_default();
  std::string error;
  ASSERT_TRUE(sim_state_parse(text, back, error)) << error;
  EXPECT_EQ(back, s);
}

TEST(SimStateSerialize, ASingleCountIsWrittenAsItsNumber) {
  const nlohmann::json doc = nlohmann::json::parse(sim_state_serialize(sim_factory_default()));
  EXPECT_EQ(doc["timing_number"], 2);
  EXPECT_EQ(doc["fh_count"], 8135);
  EXPECT_FALSE(doc.contains("connected_to")) << "left out: the monitor answers on any port";
}

TEST(SimStateFile, SaveThenLoadGivesTheSameStateAndLeavesNoTemporary) {
  TempDir dir;
  const std::string path = (dir.path / "m.json").string();
  // The old text is not valid JSON, so the load below succeeds only if the save really replaced
  // it.
  std::ofstream(path) << "old contents";
  std::string error;
  ASSERT_TRUE(sim_state_save(path, everything_changed(), error)) << error;
  SimState back = sim_factory_default();
  ASSERT_TRUE(sim_state_load(path, back, error)) << error;
  EXPECT_EQ(back, everything_changed());
  // One entry in the folder means the saved file alone is there, with no temporary beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

// A missing file counts as success and leaves the state untouched, so a first run needs no file.
// Only a file that is there and bad is an error.
TEST(SimStateFile, AMissingFileKeepsTheDefault) {
  TempDir dir;
  SimState s = sim_factory_default();
  std::string error;
  EXPECT_TRUE(sim_state_load((dir.path / "none.json").string(), s, error));
  EXPECT_EQ(s, sim_factory_default());
}

TEST(SimStateFile, ABadFileNamesItselfAndTheKey) {
  TempDir dir;
  const std::string path = (dir.path / "m.json").string();
  std::ofstream(path) << R"({"faults": {"after": -1}})";
  SimState s = sim_factory_default();
  std::string error;
  EXPECT_FALSE(sim_state_load(path, s, error));
  // Searching backwards from position 0 can match only at the start, so this requires the message
  // to begin with the file's name and then the key's path.
  EXPECT_EQ(error.rfind("state file " + path + ": faults.after: ", 0), 0u) << error;
}

TEST(SimStateFile, AFailedSaveSaysWhyAndLeavesTheOldFile) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(
      sim_state_save((dir.path / "no-such-dir" / "m.json").string(), sim_factory_default(), error));
  EXPECT_NE(error.find("cannot write state file"), std::string::npos) << error;

  // A directory in the way of the rename: the save fails and nothing is left.
  const fs::path blocked = dir.path / "blocked.json";
  // A file cannot be renamed onto a directory, so this makes the last step of the save fail after
  // the temporary has been written. The file inside shows that the directory in the way was left
  // alone.
  fs::create_directory(blocked);
  std::ofstream(blocked / "keep") << "x";
  EXPECT_FALSE(sim_state_save(blocked.string(), sim_factory_default(), error));
  EXPECT_NE(error.find("cannot write state file"), std::string::npos) << error;
  EXPECT_EQ(file_text((blocked / "keep").string()), "x");
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "the temporary file is removed";
}
