// SPDX-License-Identifier: GPL-2.0-or-later
// The journal on a real link: the bridge board (a fake one on a fake serial
// device, in this process, in front of the simulated monitor) is read whole
// over the link, into the link log, before the first write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/journal.h"
#include "sim/sim_monitor.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/fake_bridge.h"
#include "tests/support/in_process.h"
#include "tests/support/link_log.h"
#include "tests/support/temp_directory.h"

TEST(JournalBridge, AMonitorOnARealLinkIsReadOverItBeforeTheFirstWrite) {
  TempDirectory directory;
  const EepromImage bytes = patterned_image(13, 5);
  SimMonitor monitor(monitor_with(bytes));
  FakeBridgeSys sys;
  sys.record = false;
  sys.monitor = &monitor;
  FakeSysInstalled installed(sys);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status =
      program_in_process({"--trace=trace.log", "--journal=" + directory.path() + "/j.sqlite3",
                          "--link=bridge", "--device=/dev/ttyUSB0", "2", "--write=0a1=a5"});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, 0) << errors;

  // Every EEPROM byte, status byte and DAC read, each once, all before the write.
  const std::string trace = directory.read("trace.log");
  const size_t write = trace.find("\nW 11 a1 00a5 ok");
  ASSERT_NE(write, std::string::npos) << trace;
  std::vector<std::string> wanted;
  for (unsigned a = 0; a < EEPROM_SIZE; ++a) {
    char line[24];
    std::snprintf(line, sizeof line, "\nR %02x %02x ", 0x51 + a / 0x100, a % 0x100);
    wanted.push_back(line);
  }
  for (unsigned i = 0; i < 5; ++i) wanted.push_back("\nR 55 0" + std::to_string(i) + " ");
  for (unsigned d = 0; d < 29; ++d) {
    char line[24];
    std::snprintf(line, sizeof line, "\nR 50 %02x ", d);
    wanted.push_back(line);
  }
  for (const std::string& read : wanted) {
    const size_t at = trace.find(read);
    EXPECT_LT(at, write) << read.substr(1) << "is not read before the write";
  }

  std::string error;
  const auto journal = Journal::open(directory.path() + "/j.sqlite3", error);
  ASSERT_TRUE(journal) << error;
  std::vector<JournalMonitorRecord> monitors;
  ASSERT_TRUE(journal->monitors(monitors, error)) << error;
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_FALSE(monitors[0].simulated) << "the bridge's monitor is a real one to the program";
  const auto first = journal->first_seen(monitors[0].id, error);
  ASSERT_TRUE(first) << error;
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), first->eeprom.begin()));
}

TEST(JournalBridge, AMonitorThatCannotBeReadFirstIsALinkFailureAndNothingIsWritten) {
  TempDirectory directory;
  SimState state = monitor_with(patterned_image(13, 5));
  state.faults.unresponsive = true;
  state.faults.after = 1;  // the chassis check answered, then silence
  SimMonitor monitor(state);
  FakeBridgeSys sys;
  sys.record = false;
  sys.monitor = &monitor;
  FakeSysInstalled installed(sys);
  // A load writes without reading first: the journal's reading is the first.
  directory.write("other.img", eeprom_image_format(patterned_image(7, 3)));
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = program_in_process(
      {"--trace=trace.log", "--journal=" + directory.path() + "/j.sqlite3", "--link=bridge",
       "--device=/dev/ttyUSB0", "--retries=0", "2", "--load=other.img"});
  testing::internal::GetCapturedStdout();
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 3) << errors;
  EXPECT_EQ(errors.rfind("fq36adj: the monitor could not be read before its first write: ", 0), 0u)
      << errors;
  EXPECT_TRUE(trace_lines(directory.read("trace.log"), "W ").empty());
}
