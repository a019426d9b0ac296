// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "tests/support/postgres_server.h"
#include "tests/support/temp_directory.h"

namespace {

// Checks the journal through its public interface against real stores. exercise writes a full set
// of records at an address, opens that address a second time and compares what comes back, so the
// same expectations hold for SQLite and PostgreSQL. This function supplies the state for it:
// values differ from place to place and with the seed, so a shifted or mixed-up array shows in a
// comparison. DAC values go past one byte, 0x301 at index 3 for seed 1, so a store that cut them
// to eight bits would fail.
MonitorState sample_state(uint8_t seed) {
  MonitorState state;
  for (size_t a = 0; a < state.eeprom.size(); ++a) state.eeprom[a] = uint8_t(a * 7 + seed);
  for (size_t i = 0; i < state.status.size(); ++i) state.status[i] = uint8_t(i + seed);
  for (size_t i = 0; i < state.dacs.size(); ++i) state.dacs[i] = uint16_t(0x100 * (i % 4) + seed);
  return state;
}

// Needs an address with an empty journal: it expects the monitor to be unknown at first and
// exactly one to exist at the end. The ASSERT macros leave only this function, not the calling
// test, which is enough as each test calls it last.
void exercise(const std::string& address) {
  std::string error;
  std::unique_ptr<Journal> journal = Journal::open(address, error);
  ASSERT_TRUE(journal) << error;
  const MonitorState first = sample_state(1);
  const MonitorIdentity identity = monitor_identity(first.eeprom, 12);
  // Unknown must differ from failed: no id, and an empty error. The recorder relies on this to
  // decide whether to add a monitor.
  EXPECT_FALSE(journal->monitor_of(identity, error));
  EXPECT_EQ(error, "");
  const auto monitor = journal->add_monitor(identity, true, first, error);
  ASSERT_TRUE(monitor) << error;
  EXPECT_EQ(journal->monitor_of(identity, error), monitor);

  SessionFacts facts{"0.28", "sim", "", "tech", "bench1", "--write=0a1=a5", true};
  const auto session = journal->begin_session(*monitor, facts, first, error);
  ASSERT_TRUE(session) << error;
  const auto write =
      journal->intent(*session, {WriteKind::eeprom, 0x0A1, 0xA0, 0xA5, "--write"}, error);
  ASSERT_TRUE(write) << error;
  // This write gets no result on purpose, standing for a run that stopped between intent and
  // result; it must read back as unknown.
  const auto dac =
      journal->intent(*session, {WriteKind::dac, 6, std::nullopt, 0x80, "NON-VSR"}, error);
  ASSERT_TRUE(dac) << error;
  ASSERT_TRUE(journal->result(*write, WriteResult::ok, error)) << error;
  ASSERT_TRUE(journal->keep_file(*session, "golden.img", "old content\n", error)) << error;
  ASSERT_TRUE(journal->end_session(*session, error)) << error;

  // The program changed the serial number: the same monitor by either identity.
  MonitorState renamed = first;
  // 0x30C is the lowest byte of the serial number, and XOR with a non-zero value is sure to change
  // it.
  renamed.eeprom[0x30C] ^= 0x55;
  const MonitorIdentity second = monitor_identity(renamed.eeprom, 12);
  ASSERT_NE(second.key, identity.key);
  ASSERT_TRUE(journal->add_identity(second, *monitor, error)) << error;
  EXPECT_EQ(journal->monitor_of(second, error), monitor);
  // Same EEPROM bytes but chassis 13 instead of 12: the chassis is part of what identifies a
  // monitor, so this one is unknown.
  EXPECT_FALSE(journal->monitor_of(monitor_identity(renamed.eeprom, 13), error));

  const auto reopened = Journal::open(address, error);  // the schema is there already
  ASSERT_TRUE(reopened) << error;
  std::vector<JournalMonitorRecord> monitors;
  ASSERT_TRUE(reopened->monitors(monitors, error)) << error;
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(monitors[0].id, *monitor);
  EXPECT_TRUE(monitors[0].simulated);
  EXPECT_EQ(monitors[0].writes, 2);
  EXPECT_EQ(reopened->first_seen(*monitor, error), first);
  EXPECT_EQ(reopened->session_start(*session, error), first);
  const auto record = reopened->session(*session, error);
  ASSERT_TRUE(record) << error;
  EXPECT_EQ(record->facts, facts);
  EXPECT_TRUE(record->ended);
  ASSERT_EQ(record->writes.size(), 2u);
  EXPECT_EQ(record->writes[0].address, 0x0A1);
  // The earlier value is stored as given, not looked up: the sample state holds 0x68 at 0x0A1 (161
  // * 7 + 1 = 1128, modulo 256).
  EXPECT_EQ(record->writes[0].before, 0xA0);
  EXPECT_EQ(record->writes[0].after, 0xA5);
  EXPECT_EQ(record->writes[0].result, WriteResult::ok);
  EXPECT_EQ(record->writes[1].kind, WriteKind::dac);
  EXPECT_EQ(record->writes[1].before, std::nullopt);
  EXPECT_EQ(record->writes[1].result, WriteResult::unknown);  // no result came
  std::vector<JournalFileRecord> files;
  ASSERT_TRUE(reopened->files(*monitor, files, error)) << error;
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(reopened->file_content(files[0].id, error), "old content\n");
  // The journal id, the identity added later and the bare first serial number must all lead to the
  // same monitor.
  for (const std::string& name : {*monitor, second.key, std::to_string(identity.serial)}) {
    EXPECT_EQ(reopened->find_monitor(name, error), monitor) << name << ": " << error;
  }
  EXPECT_FALSE(reopened->find_monitor("nobody", error));
  EXPECT_EQ(error, "no monitor nobody in the journal");
}

}  // namespace

TEST(Journal, IdentityNamesMakerProductAndSerial) {
  MonitorState state;
  // Product and serial are stored low byte first: 4E 61 BC 00 reads as 0x00BC614E, which is
  // 12345678.
  const uint8_t edid[] = {0x1A, 0x38, 0x36, 0x00, 0x4E, 0x61, 0xBC, 0x00};  // FQX, 0x0036, 12345678
  std::copy(std::begin(edid), std::end(edid), state.eeprom.begin() + 0x308);
  const MonitorIdentity identity = monitor_identity(state.eeprom, 12);
  EXPECT_EQ(identity.key, "FQX-0036-12345678");
  EXPECT_EQ(identity.serial, 12345678u);
}

TEST(Journal, KeepsAndGivesBackEveryRecordInAnSqliteFile) {
  TempDirectory scratch;
  exercise(scratch.path() + "/journal.sqlite3");
}

TEST(Journal, KeepsAndGivesBackEveryRecordInPostgresql) {
  PostgresServer server;
  // A machine where the server cannot be started skips the test with the reason instead of failing
  // it.
  if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
  exercise(server.create_database("records"));
}

TEST(Journal, AJournalThatCannotBeOpenedSaysWhere) {
  TempDirectory scratch;
  std::string error;
  EXPECT_FALSE(Journal::open(scratch.path() + "/missing/folder/journal.sqlite3", error));
  EXPECT_NE(error.find(scratch.path() + "/missing/folder/journal.sqlite3: "), std::string::npos)
      << error;
  // This file exists and can be read but has no SQLite header, so the failure comes from its
  // content, not its path.
  scratch.write("not-a-journal", std::string(4096, 'x'));
  EXPECT_FALSE(Journal::open(scratch.path() + "/not-a-journal", error));
  // A host that starts with a slash is a socket directory to the PostgreSQL client. No server
  // listens in the scratch folder, so the connection fails without using the network.
  EXPECT_FALSE(Journal::open("postgresql:///none?host=" + scratch.path(), error));
  EXPECT_NE(error.find("postgresql:///none"), std::string::npos) << error;
}
