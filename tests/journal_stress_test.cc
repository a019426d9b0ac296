// SPDX-License-Identifier: GPL-2.0-or-later
// The journal under stress: the program killed at random moments of a load,
// and ten programs journaling at once into one SQLite file and into one
// PostgreSQL database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "journal/journal.h"
#include "journal/journal_store.h"
#include "service/eeprom_image_format.h"
#include "sim/sim_state.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/link_log.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_directory.h"

namespace {

// Starts the built program as real child processes and compares two accounts of the same load: the
// link log, which shows the writes the monitor acknowledged, and the journal. Both are turned into
// "address=value" strings, so that they can be compared as sets. One test kills a single program
// over and over on one journal; the others let ten programs write into one journal at once. A
// program works in a folder of its own, prepared before it starts, while the journal and the state
// folder are shared.
EepromImage monitor_bytes() { return patterned_image(13, 5); }
EepromImage other_bytes() { return flipped(monitor_bytes(), 0x3C); }

void write_text(const std::string& path, const std::string& text) {
  // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
  // closed before a child can read it.
  std::ofstream(path, std::ios::binary) << text;
}

// A folder of its own for one program: the monitor's state and the image.
std::string bench_folder(const std::string& under, int n) {
  const std::string folder = under + "/bench" + std::to_string(n);
  // The kill test uses its folders again and again; mkdir then fails and the folder stays, which
  // is fine here.
  mkdir(folder.c_str(), 0755);
  // Written anew each time, so a load starts from the first bytes whatever a killed run left
  // behind.
  write_text(folder + "/state.json", sim_state_serialize(monitor_with(monitor_bytes())));
  write_text(folder + "/other.img", eeprom_image_format(other_bytes()));
  return folder;
}

// Starts the program in folder loading other.img, journaling into journal.
pid_t start_load(const std::string& folder, const std::string& journal,
                 const std::string& state_home) {
  const pid_t child = fork();
  if (child != 0) return child;
  // From here on the child leaves by _exit, which skips the exit handlers and stream buffers
  // copied from the test program. 126 and 127 tell a failed chdir from a failed exec.
  if (chdir(folder.c_str()) != 0) _exit(126);
  // Standard input an empty pipe; the streams into files of the folder.
  int empty[2];
  // With its write end closed the pipe gives end of file at once, so the program cannot wait for a
  // key.
  if (pipe(empty) == 0) {
    close(empty[1]);
    dup2(empty[0], 0);
  }
  // Opened after the chdir, so it lands in the program's folder. Both streams share it, and a
  // stray error message would show up in the comparison of the output.
  const int out = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    dup2(out, 1);
    dup2(out, 2);
  }
  setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  // Held in a variable because argv keeps a pointer into it up to the exec.
  const std::string journal_option = "--journal=" + journal;
  // The program's path is used after the chdir, so it has to be valid from the new folder.
  const char* argv[] = {
      FQ36ADJ_BINARY,         "--link=sim", "--sim-state=state.json", "--trace=trace.log",
      journal_option.c_str(), "2",          "--load=other.img",       "--all",
      "--no-verify",          nullptr};
  execv(argv[0], const_cast<char* const*>(argv));
  _exit(127);
}

// Also reaps the child. A signal is reported as 128 plus its number, the way shells do it, so
// SIGKILL gives 137.
int wait_for(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The writes a link log shows acknowledged, as "address=value".
std::multiset<std::string> acknowledged(const std::string& trace) {
  // A multiset, so that a byte written twice counts twice.
  std::multiset<std::string> writes;
  for (const std::string& line : trace_lines(trace, "W ")) {
    unsigned command = 0, parameter = 0, value = 0;
    char ok[8] = {};
    // A line cut short by the kill does not give all four values and is passed over. %7s leaves
    // room for the final zero in ok.
    if (std::sscanf(line.c_str(), "W %x %x %x %7s", &command, &parameter, &value, ok) != 4) {
      continue;
    }
    // The four commands each cover 256 addresses: "W 11 a1 00a5 ok" becomes 0 * 256 + 161 and the
    // low byte 165, so "161=165". Writes with other commands are not EEPROM bytes.
    if (std::string(ok) != "ok" || command < 0x11 || command > 0x14) continue;
    writes.insert(std::to_string((command - 0x11) * 256 + parameter) + "=" +
                  std::to_string(value & 0xFF));
  }
  return writes;
}

// Must give the same form as acknowledged(), decimal on both sides, or no write would be found
// again.
std::string write_key(const JournalWriteRecord& w) {
  return std::to_string(w.address) + "=" + std::to_string(w.after);
}

// Ten programs load at once into one journal: every session holds every write.
void ten_at_once(const std::string& journal_address) {
  TempDirectory scratch;
  std::vector<pid_t> children;
  for (int n = 0; n < 10; ++n) {
    // All ten are started before the first is waited for; waiting inside this loop would run them
    // one after the other.
    children.push_back(
        start_load(bench_folder(scratch.path(), n), journal_address, scratch.path() + "/state"));
  }
  for (pid_t child : children) EXPECT_EQ(wait_for(child), 0);
  for (int n = 0; n < 10; ++n) {
    const std::string out = file_text(scratch.path() + "/bench" + std::to_string(n) + "/out.txt");
    EXPECT_EQ(out, "loaded 896 bytes from other.img, not read back\n") << n;
  }
  std::string error;
  const auto journal = Journal::open(journal_address, error);
  ASSERT_TRUE(journal) << error;
  std::vector<JournalMonitorRecord> monitors;
  ASSERT_TRUE(journal->monitors(monitors, error)) << error;
  // The ten monitors hold the same bytes and so count as the same one, though several programs may
  // try to add it at the same moment.
  ASSERT_EQ(monitors.size(), 1u) << "one monitor, met by ten programs at once";
  std::vector<JournalSessionRecord> sessions;
  ASSERT_TRUE(journal->sessions(monitors[0].id, sessions, error)) << error;
  ASSERT_EQ(sessions.size(), 10u);
  std::multiset<std::string> expected;
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
    expected.insert(std::to_string(a) + "=" + std::to_string(other_bytes()[a]));
  }
  for (const JournalSessionRecord& s : sessions) {
    std::multiset<std::string> recorded;
    for (const JournalWriteRecord& w : s.writes) {
      EXPECT_EQ(w.result, WriteResult::ok);
      recorded.insert(write_key(w));
    }
    // Equal multisets mean that no write is missing, recorded twice or taken from another session.
    EXPECT_EQ(recorded, expected) << "session " << s.id;
    EXPECT_TRUE(s.ended) << "session " << s.id;
  }
}

}  // namespace

// Two rules are checked after each kill: a write acknowledged in the link log is in the journal,
// and a write the journal calls done was acknowledged. A write that is recorded but not marked
// done is allowed, since the kill may fall between the steps.
TEST(JournalStress, AKillAtAnyMomentOfALoadLosesNoAcknowledgedWrite) {
  TempDirectory scratch;
  const std::string journal_path = scratch.path() + "/journal.sqlite3";
  // A fixed seed repeats the same series of draws, though where a kill falls still depends on the
  // speed of the machine.
  std::mt19937 random(36);
  // How long a whole run takes here (a sanitizer build is slower): the kills
  // fall anywhere from the start to the end of one.
  const auto start = std::chrono::steady_clock::now();
  // A full run in a folder the loop does not use. It creates the journal and its session 1, from
  // which last_session starts.
  ASSERT_EQ(wait_for(start_load(bench_folder(scratch.path(), 9), journal_path,
                                scratch.path() + "/state")),
            0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::uniform_int_distribution<int64_t> delay_us(0, whole.count());
  int64_t last_session = 1;   // the whole run's
  int cut_in_the_middle = 0;  // runs killed with part of the load acknowledged
  // The test ends by asking for more than 300 / 20 = 15 runs cut in the middle; with fewer the
  // kills would say little about a running load.
  constexpr int RUNS = 300;
  for (int run = 0; run < RUNS; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string folder = bench_folder(scratch.path(), run % 4);
    // A program killed before it opens its log would otherwise leave the log of an earlier run,
    // whose writes would be taken for its own.
    unlink((folder + "/trace.log").c_str());
    const pid_t child = start_load(folder, journal_path, scratch.path() + "/state");
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    // The child has not been waited for, so its pid cannot have gone to another process even if it
    // has already finished.
    kill(child, SIGKILL);
    wait_for(child);

    // The journal opens whole after every kill.
    std::string error;
    // SQLite settles an interrupted transaction when the file is next used; the integrity check
    // then answers with the single row "ok" if the file is sound.
    const auto journal = Journal::open(journal_path, error);
    ASSERT_TRUE(journal) << error;
    const auto store = sqlite_store_open(journal_path, error);
    ASSERT_TRUE(store) << error;
    std::vector<JournalRow> check;
    ASSERT_TRUE(store->run("PRAGMA integrity_check", {}, &check, error)) << error;
    ASSERT_EQ(check.at(0).at(0), "ok");

    const std::multiset<std::string> acked = acknowledged(file_text(folder + "/trace.log"));
    std::vector<JournalRow> newest;
    ASSERT_TRUE(store->run("SELECT MAX(id) FROM sessions", {}, &newest, error)) << error;
    // MAX over an empty table gives one row holding NULL, which is read as session 0.
    const int64_t session = newest.at(0).at(0) ? std::stoll(*newest[0][0]) : 0;
    // No new session means that the kill came before the program recorded one, and then no write
    // may have been sent.
    if (session == last_session) {
      EXPECT_TRUE(acked.empty()) << "a write went out before its session was recorded";
      continue;
    }
    last_session = session;
    const auto record = journal->session(session, error);
    ASSERT_TRUE(record) << error;
    std::multiset<std::string> recorded, done;
    for (const JournalWriteRecord& w : record->writes) {
      // Takes a write whatever its result, as an acknowledged one may still be waiting for its
      // mark.
      recorded.insert(write_key(w));
      if (w.result == WriteResult::ok) done.insert(write_key(w));
    }
    for (const std::string& write : acked) {
      EXPECT_TRUE(recorded.contains(write)) << write << " acknowledged but not in the journal";
    }
    // Adds 1 for a partial load: 400 writes count, while 0 and the full 896 do not.
    cut_in_the_middle += !acked.empty() && acked.size() < EEPROM_SIZE;
    for (const std::string& write : done) {
      EXPECT_TRUE(acked.contains(write)) << write << " recorded as done but never acknowledged";
    }
  }
  // The kills fell inside loads, not only before or after them.
  EXPECT_GT(cut_in_the_middle, RUNS / 20);
  std::printf("[  INFO    ] %d of %d runs killed in the middle of the load\n", cut_in_the_middle,
              RUNS);
}

TEST(JournalStress, TenProgramsAtOnceLoseNoRecordInOneSqliteFile) {
  TempDirectory shared;
  ten_at_once(shared.path() + "/journal.sqlite3");
}

TEST(JournalStress, TenProgramsAtOnceLoseNoRecordInOnePostgresqlDatabase) {
  PostgresServer server;
  // Without a server to run against the test is skipped and not failed.
  if (!server.why_not().empty()) GTEST_SKIP() << server.why_not();
  ten_at_once(server.create_database("benches"));
}
