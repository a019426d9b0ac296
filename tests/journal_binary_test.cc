// SPDX-License-Identifier: GPL-2.0-or-later
// The journal end to end: the built program against the simulated monitor,
// its journal in a scratch state folder shared by the runs of one bench,
// read back with --history --json and --extract.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/eeprom_map.h"
#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/monitor_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/script_keys.h"
#include "tests/support/temp_directory.h"

namespace {

// Runs the built program several times on one simulated monitor and checks what its journal kept
// by asking later runs of the same program. A Bench carries the two things that outlast a run: the
// monitor's state, handed to a run and taken back from it, and the state folder where the default
// journal lives. A new Bench has an empty folder, so its sessions count from 1, and the order of
// the runs is part of what a test checks. The helpers that look into the journal are runs as well.
EepromImage monitor_bytes() { return patterned_image(13, 5); }
EepromImage other_bytes() { return flipped(monitor_bytes(), 0x3C); }

// One bench: a monitor and the journal of every run made on it.
struct Bench {
  TempDirectory home;
  // Replacing this swaps the monitor on the bench while the journal in home stays as it was, which
  // is how a second monitor is brought in.
  SimState monitor = monitor_with(monitor_bytes());

  // One run of the program. The state it leaves replaces monitor, so a byte written by one run is
  // what the next one finds; the files and the input belong to this run alone and have to be
  // passed again when needed.
  MonitorRun run(std::vector<std::string> args, std::map<std::string, std::string> files = {},
                 std::string input = {}) {
    BinaryOptions options;
    options.args = {"--link=sim"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.files = std::move(files);
    options.input = std::move(input);
    // With no --journal option the journal is looked for under this folder. A new folder for each
    // run would lose the sessions that --undo, --restore and --history refer to.
    options.env = {{"XDG_STATE_HOME", home.path()}};
    MonitorRun done = run_binary_on(monitor, options);
    monitor = done.state;
    return done;
  }
  nlohmann::json history() {
    const MonitorRun shown = run({"--history", "--json"});
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(shown.run.exit_status, 0) << shown.run.errors;
    // The last argument turns exceptions off, so output that is not JSON gives a discarded value
    // instead of throwing at this point.
    return nlohmann::json::parse(shown.run.screen, nullptr, false);
  }
  // Takes the first monitor listed, so a run must have recorded one already: in an empty list the
  // element comes back null, and turning that into a string throws.
  std::string monitor_id() { return history()["monitors"][0]["id"]; }
  // A kept image as the file --extract writes.
  std::string extracted(const std::string& what) {
    const MonitorRun out = run({"--extract=" + what + ",kept.img"});
    EXPECT_EQ(out.run.exit_status, 0) << out.run.errors;
    return out.run.file("kept.img");
  }
};

std::string image_file(const EepromImage& bytes) { return eeprom_image_format(bytes); }

// The service menu's load, of the file named, then leaving the program.
std::string menu_load(const std::string& file) { return term_key::UP + "\r" + file + "\ne"; }

}  // namespace

// Whichever way the first write comes about, from an option, a load or the menus, the copy taken
// must hold the bytes from before it. The cases each get a bench of their own, since a second
// write on the same bench would find the copy already made.
TEST(JournalBinary, TheFirstWriteTakesTheCopyFirstWhateverItIs) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {"one byte", {"2", "--write=0a1=a5"}, ""},
      {"the EDID serial number", {"2", "--edid-set=serial=99"}, ""},
      {"a whole load", {"2", "--load=other.img", "--all"}, ""},
      {"a load from the menu", {"2"}, menu_load("other.img")},
      {"a store in NON-VSR",
       {"2"},
       term_key::DOWN + "\r" + term_key::DOWN + "\r" + "e" + "e" + "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bench bench;
    const MonitorRun wrote = bench.run(c.args, {{"other.img", image_file(other_bytes())}}, c.input);
    ASSERT_EQ(wrote.run.exit_status, 0) << wrote.run.errors;
    // Without a change on the monitor, a copy taken after the write would look the same as one
    // taken before it, and the last check would prove nothing.
    ASSERT_NE(eeprom_of(bench.monitor), monitor_bytes()) << "the run wrote";
    const nlohmann::json history = bench.history();
    // One entry even for the cases that change the serial number or load the whole image: the new
    // bytes must not make the monitor count as a second one.
    ASSERT_EQ(history["monitors"].size(), 1u) << history.dump();
    EXPECT_EQ(history["monitors"][0]["simulated"], true);
    EXPECT_EQ(bench.extracted("first-seen:" + bench.monitor_id()), image_file(monitor_bytes()));
  }
}

TEST(JournalBinary, BatchAndMenuWritesAppearWithBeforeAndAfter) {
  Bench bench;
  // Kept from the starting image, because the monitor itself no longer holds this value after the
  // first run.
  const uint8_t was = monitor_bytes()[0x0A1];
  ASSERT_EQ(bench.run({"2", "--write=0a1=a5"}).run.exit_status, 0);
  // The image agrees with what the first run left at 0a1 and differs from the monitor at 0a2,
  // where flipping all eight bits makes sure that the byte changes.
  EepromImage one_more = monitor_bytes();
  one_more[0x0A1] = 0xA5;
  one_more[0x0A2] ^= 0xFF;
  ASSERT_EQ(
      bench.run({"2"}, {{"one.img", image_file(one_more)}}, menu_load("one.img")).run.exit_status,
      0);

  const nlohmann::json sessions = bench.history()["monitors"][0]["sessions"];
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0]["operation"], "--write=0a1=a5");
  EXPECT_EQ(sessions[0]["link"], "sim");
  // An end time shows that the session was closed when the run finished.
  EXPECT_TRUE(sessions[0]["ended"].is_string());
  ASSERT_EQ(sessions[0]["writes"].size(), 1u);
  const nlohmann::json write = sessions[0]["writes"][0];
  EXPECT_EQ(write["kind"], "eeprom");
  // Addresses and values are plain numbers in the JSON, 161 for 0a1, while the text form further
  // down prints them in hex.
  EXPECT_EQ(write["address"], 0x0A1);
  EXPECT_EQ(write["before"], was);
  EXPECT_EQ(write["after"], 0xA5);
  EXPECT_EQ(write["field"], "NON-VSR V.SIZE");
  EXPECT_EQ(write["by"], "--write=0a1=a5");
  EXPECT_EQ(write["ok"], true);

  EXPECT_EQ(sessions[1]["operation"], "menus");
  // The load may record other bytes besides 0a2, so the loop picks out the one it knows. The flag
  // keeps the test from passing when that record is absent.
  bool found = false;
  for (const nlohmann::json& w : sessions[1]["writes"]) {
    if (w["address"] != 0x0A2) continue;
    found = true;
    EXPECT_EQ(w["before"], monitor_bytes()[0x0A2]);
    EXPECT_EQ(w["after"], one_more[0x0A2]);
    // In the menus the session is called "menus" as a whole, and the single write names the
    // command it came from; in a batch run both hold the option.
    EXPECT_EQ(w["by"], "Load");
    EXPECT_EQ(w["ok"], true);
  }
  EXPECT_TRUE(found) << sessions[1].dump();

  const MonitorRun text = bench.run({"--history=" + bench.monitor_id()});
  char line[64];
  // The line takes 54 characters and the final zero, so it fits the 64 of the buffer; a cut line
  // would be searched for without its end.
  std::snprintf(line, sizeof line, "  0a1  NON-VSR V.SIZE  %02x -> a5  (--write=0a1=a5, ok)\n",
                was);
  EXPECT_NE(text.run.screen.find(line), std::string::npos) << text.run.screen;
}

TEST(JournalBinary, UndoAndRestoreBringTheEepromBackByteForByte) {
  Bench bench;
  // Passed to both runs that load it, as a run sees just the files it is given.
  const auto files = std::map<std::string, std::string>{{"other.img", image_file(other_bytes())}};
  ASSERT_EQ(bench.run({"2", "--load=other.img", "--all"}, files).run.exit_status, 0);
  ASSERT_EQ(bench.run({"2", "--write=0a1=33"}).run.exit_status, 0);

  // Session 2 changed a byte of session 1 since: refused unless forced.
  const MonitorRun refused = bench.run({"2", "--undo=1"});
  EXPECT_EQ(refused.run.exit_status, 2);
  EXPECT_EQ(refused.run.errors,
            "fq36adj: --undo=1: session 2 changed 0a1 after session 1 (--force undoes it all the "
            "same); nothing was written\n");
  // No write in the link log: the refusal came before anything was sent, not after a part of the
  // undo.
  EXPECT_TRUE(trace_lines(refused.run.trace, "W ").empty());
  const MonitorRun undone = bench.run({"2", "--undo=1", "--force"});
  ASSERT_EQ(undone.run.exit_status, 0) << undone.run.errors;
  // 896 is the whole EEPROM, as the loaded image changed every byte of it. The load wrote no
  // status bytes, hence the 0.
  EXPECT_EQ(undone.run.screen,
            "undid session 1: 896 EEPROM and 0 status bytes, read back and verified\n");
  // Forced, the undo goes back past session 2 as well: 0a1 went from its first value to the loaded
  // one, then to 33, and now holds the first value again.
  EXPECT_EQ(eeprom_of(bench.monitor), monitor_bytes());

  // The undo is a session of its own, and the first-seen copy stays.
  ASSERT_EQ(bench.run({"2", "--load=other.img", "--all"}, files).run.exit_status, 0);
  // The four are the load, the single write, the forced undo and the second load. The refused undo
  // and the runs that read the history leave no session.
  EXPECT_EQ(bench.history()["monitors"][0]["sessions"].size(), 4u);
  EepromImage spared = monitor_bytes();
  // A restore without --all leaves 0a0 alone, so this byte is expected to keep the value of the
  // second load while the rest returns.
  spared[0x0A0] = other_bytes()[0x0A0];
  const MonitorRun restored = bench.run({"2", "--restore=first-seen"});
  ASSERT_EQ(restored.run.exit_status, 0) << restored.run.errors;
  EXPECT_EQ(eeprom_of(bench.monitor), spared) << "0a0 only with --all";
  ASSERT_EQ(bench.run({"2", "--restore=first-seen", "--all"}).run.exit_status, 0);
  EXPECT_EQ(eeprom_of(bench.monitor), monitor_bytes());
}

TEST(JournalBinary, UndoRefusesAnotherMonitor) {
  Bench bench;
  ASSERT_EQ(bench.run({"2", "--write=0a1=a5"}).run.exit_status, 0);
  // Read while the journal knows a single monitor, so that the message can be checked for the id
  // of the one session 1 belongs to.
  const std::string first = bench.monitor_id();
  EepromImage other = monitor_bytes();
  other[0x30C] ^= 0x01;  // another serial number
  bench.monitor = monitor_with(other);
  // --force lifts the refusal over later changes, as the test above shows, but not this one: the
  // old bytes would go into a different monitor.
  const MonitorRun refused = bench.run({"2", "--undo=1", "--force"});
  EXPECT_EQ(refused.run.exit_status, 2);
  EXPECT_NE(refused.run.errors.find("session 1 is of monitor " + first + ", not of the one on"),
            std::string::npos)
      << refused.run.errors;
  EXPECT_TRUE(trace_lines(refused.run.trace, "W ").empty());
  EXPECT_EQ(eeprom_of(bench.monitor), other);
}

TEST(JournalBinary, AnEdidSerialTheProgramChangedStillNamesTheMonitor) {
  Bench bench;
  ASSERT_EQ(bench.run({"2", "--edid-set=serial=99"}).run.exit_status, 0);
  // This run meets the monitor with serial 99 already in its EEPROM and must file its session
  // under the entry made before the change.
  ASSERT_EQ(bench.run({"2", "--write=0a1=a5"}).run.exit_status, 0);
  const nlohmann::json monitors = bench.history()["monitors"];
  ASSERT_EQ(monitors.size(), 1u) << monitors.dump();
  EXPECT_EQ(monitors[0]["sessions"].size(), 2u);
  const MonitorRun by_new_serial = bench.run({"--history=99"});
  EXPECT_EQ(by_new_serial.run.exit_status, 0) << by_new_serial.run.errors;
  // rfind with position 0 can match at the very start or nowhere, so comparing with 0 asks whether
  // the text begins with this.
  EXPECT_EQ(by_new_serial.run.screen.rfind("monitor " + monitors[0]["id"].get<std::string>(), 0),
            0u);
}

TEST(JournalBinary, ASaveOverAnImageKeepsItsOldContent) {
  Bench bench;
  const std::string old = image_file(other_bytes());
  const MonitorRun saved = bench.run({"2", "--save=golden.img"}, {{"golden.img", old}});
  ASSERT_EQ(saved.run.exit_status, 0) << saved.run.errors;
  EXPECT_EQ(saved.run.file("golden.img"), image_file(monitor_bytes()));
  const nlohmann::json files = bench.history()["files"];
  ASSERT_EQ(files.size(), 1u);
  // The journal keeps the full path although the option gave a bare name, so the entry still tells
  // which file it was once the run's folder is left.
  EXPECT_EQ(files[0]["path"], saved.run.directory + "/golden.img");
  // The extracting run is given no golden.img, so the old content has to come out of the journal.
  EXPECT_EQ(bench.extracted("file:" + std::to_string(files[0]["id"].get<int>())), old);
}

TEST(JournalBinary, AJournalThatCannotBeOpenedStopsTheFirstWrite) {
  Bench bench;
  // The folders on the way do not exist, so no journal file can be created there.
  const std::string nowhere = "--journal=" + bench.home.path() + "/no/such/journal.sqlite3";
  const MonitorRun read = bench.run({nowhere, "2", "--read=0a1"});
  EXPECT_EQ(read.run.exit_status, 0) << "a run that writes nothing needs no journal";
  const MonitorRun wrote = bench.run({nowhere, "2", "--write=0a1=a5"});
  EXPECT_EQ(wrote.run.exit_status, 2);
  // Compares the beginning alone; the reason that follows the path is left open.
  EXPECT_EQ(wrote.run.errors.rfind("fq36adj: the journal cannot be opened: " + bench.home.path() +
                                       "/no/such/journal.sqlite3: ",
                                   0),
            0u)
      << wrote.run.errors;
  EXPECT_TRUE(trace_lines(wrote.run.trace, "W ").empty());
  EXPECT_EQ(eeprom_of(bench.monitor), monitor_bytes());
}

TEST(JournalBinary, NoJournalSaysSoAndKeepsNothing) {
  Bench bench;
  const MonitorRun wrote = bench.run({"--no-journal", "2", "--write=0a1=a5"});
  EXPECT_EQ(wrote.run.exit_status, 0);
  EXPECT_EQ(wrote.run.errors,
            "fq36adj: the journal is off (--no-journal): this run's writes are not recorded and "
            "cannot be undone\n");
  // Asked without --no-journal, so the default journal is really looked at and found to hold no
  // monitor.
  EXPECT_EQ(bench.history()["monitors"].size(), 0u);
}

TEST(JournalBinary, DumpAndDiffNameTheFields) {
  Bench bench;
  const MonitorRun dump = bench.run({"2", "--dump", "--fields"});
  ASSERT_EQ(dump.run.exit_status, 0);
  char line[64];
  std::snprintf(line, sizeof line, "\n0a1  %02x  NON-VSR V.SIZE\n", monitor_bytes()[0x0A1]);
  EXPECT_NE(dump.run.screen.find(line), std::string::npos);
  // The line break right after the value shows that nothing is printed where a field name would
  // stand.
  std::snprintf(line, sizeof line, "\n0a9  %02x\n", monitor_bytes()[0x0A9]);
  EXPECT_NE(dump.run.screen.find(line), std::string::npos) << "a byte no field names";

  EepromImage second = monitor_bytes();
  second[0x311] ^= 1;
  const MonitorRun diff =
      bench.run({"--diff=a.img,b.img", "--fields"},
                {{"a.img", image_file(monitor_bytes())}, {"b.img", image_file(second)}});
  // As with diff, 1 means that the images differ and is not a failure.
  EXPECT_EQ(diff.run.exit_status, 1);
  std::snprintf(line, sizeof line, "AD: 311  FILE1: %4x    FILE2: %4x  EDID YEAR\n",
                monitor_bytes()[0x311], second[0x311]);
  // Compares the whole output, so a second differing line would fail here too.
  EXPECT_EQ(diff.run.screen, line);
}

TEST(JournalBinary, NoFileOfTheRunMayBeWrittenOverTheJournal) {
  Bench bench;
  // Three options that write a file, each naming the journal's own.
  for (const char* save : {"--save=j.sqlite3", "--extract=1,j.sqlite3", "--trace=j.sqlite3"}) {
    const MonitorRun refused = bench.run({"--journal=j.sqlite3", save, "2", "--dump"});
    EXPECT_EQ(refused.run.exit_status, 2) << save;
    EXPECT_NE(refused.run.errors.find("--journal=j.sqlite3"), std::string::npos)
        << refused.run.errors;
  }
}
