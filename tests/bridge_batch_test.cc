// SPDX-License-Identifier: GPL-2.0-or-later
// Batch mode over the bridge link, in this process with a fake board on a
// fake serial device in front of the simulated monitor: the same images, link
// log summaries, messages and exit statuses as over the simulated link.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "sim/sim_monitor.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/fake_bridge.h"
#include "tests/support/in_process.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_directory.h"

namespace {

// Runs the batch program in this process and checks what it leaves behind: exit status, output,
// link trace, image file and EEPROM bytes. A run starts from a given monitor state and goes either
// over the bridge link, with a fake board and monitor in memory, or over the simulated link, with
// the monitor state kept in a file. Two tests make both runs from the same state and demand equal
// results, so the simulated link serves as the reference. The other two use the bridge alone, with
// faults set on the board before the program starts.
EepromImage monitor_bytes() { return patterned_image(13, 5); }
EepromImage other_bytes() { return flipped(monitor_bytes(), 0x3C); }

struct LinkRun {
  int status = -1;
  std::string out, errors, trace;
  std::string image;            // image.txt as the run left it
  int runs = 0, exchanges = 0;  // frames the board was sent
  EepromImage eeprom{};
  // Puts the R lines before the W lines, so two runs compare equal when each kind matches in its
  // own order; how reads and writes interleaved is not compared.
  std::vector<std::string> summaries() const {
    std::vector<std::string> lines = trace_lines(trace, "R ");
    for (const std::string& line : trace_lines(trace, "W ")) lines.push_back(line);
    return lines;
  }
};

// The batch arguments over one link; the board's faults are set by `board`.
LinkRun run(bool bridge, const SimState& state, const std::vector<std::string>& batch,
            const std::map<std::string, std::string>& files,
            const std::function<void(FakeBridgeSys&)>& board = {}) {
  TempDirectory directory;
  for (const auto& [name, text] : files) directory.write(name, text);
  SimMonitor monitor(state);
  FakeBridgeSys sys;
  sys.record = false;
  sys.monitor = &monitor;
  if (board) board(sys);
  FakeSysInstalled installed(sys);
  // The links compared exchange for exchange: without the journal, whose
  // copy of a monitor on a real link is read over it first.
  std::vector<std::string> args = {"--trace=trace.log", "--no-journal"};
  if (bridge) {
    args.push_back("--link=bridge");
    args.push_back("--device=/dev/ttyUSB0");
  } else {
    directory.write("state.json", sim_state_serialize(state));
    args.push_back("--sim-state=state.json");
  }
  args.insert(args.end(), batch.begin(), batch.end());
  LinkRun result;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  result.status = program_in_process(args);
  result.out = testing::internal::GetCapturedStdout();
  result.errors = testing::internal::GetCapturedStderr();
  result.trace = directory.read("trace.log");
  SimState after = monitor.state();
  std::string error;
  if (!bridge) {
    EXPECT_TRUE(sim_state_parse(directory.read("state.json"), after, error)) << error;
  }
  result.eeprom = eeprom_of(after);
  result.runs = static_cast<int>(std::count(sys.requests.begin(), sys.requests.end(), BRIDGE_RUN));
  result.exchanges =
      static_cast<int>(std::count(sys.requests.begin(), sys.requests.end(), BRIDGE_EXCHANGE));
  if (directory.exists("image.txt")) result.image = directory.read("image.txt");
  return result;
}

TEST(BridgeBatch, SaveLoadAndVerifyMatchTheSimulatedLink) {
  struct Case {
    const char* what;
    SimState state;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    int runs;  // fifty reads or thirty-six writes to a run
  };
  // The 896 bytes take 18 runs to read (17 of fifty and one of 46) and 25 to write (24 of
  // thirty-six and one of 32). A load therefore costs 25 runs of writes, 18 to read back and 18
  // more for --verify, 61 in all.
  const Case cases[] = {
      {"save", monitor_with(monitor_bytes()), {"2", "--save=image.txt"}, {}, 18},
      {"load and verify",
       monitor_with(other_bytes()),
       {"2", "--load=image.txt", "--all", "--verify=image.txt"},
       {{"image.txt", eeprom_image_format(monitor_bytes())}},
       25 + 18 + 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LinkRun sim = run(false, c.state, c.args, c.files);
    const LinkRun bridge = run(true, c.state, c.args, c.files);
    EXPECT_EQ(sim.status, 0) << sim.errors;
    EXPECT_EQ(bridge.status, 0) << bridge.errors;
    EXPECT_EQ(bridge.out, sim.out);
    EXPECT_EQ(bridge.errors, sim.errors);
    EXPECT_EQ(bridge.image, sim.image);
    // Two empty images would also compare equal; this shows that there is real content behind the
    // match.
    EXPECT_NE(sim.image.find("ff"), std::string::npos);
    EXPECT_EQ(bridge.runs, c.runs);
    EXPECT_EQ(bridge.exchanges, 1) << "the chassis check alone goes by itself";
    EXPECT_EQ(bridge.eeprom, sim.eeprom);
    EXPECT_EQ(bridge.summaries(), sim.summaries());
  }
}

TEST(BridgeBatch, FailuresAreAccountedForAsOverTheSimulatedLink) {
  SimState silent = monitor_with(monitor_bytes());
  silent.faults.unresponsive = true;
  SimState falls_silent = silent;
  // At thirty-six writes to a run, 100 writes are two full runs and 28 writes of the third, so the
  // silence falls inside a run and not on its boundary.
  falls_silent.faults.after = 101;  // the chassis check and 100 writes answered
  const std::map<std::string, std::string> image = {
      {"new.img", eeprom_image_format(other_bytes())}};
  struct Case {
    const char* what;
    SimState state;
    int status;
  };
  const Case cases[] = {
      {"unresponsive monitor", silent, 3},
      {"silent in the middle of a run of writes", falls_silent, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LinkRun sim = run(false, c.state, {"2", "--load=new.img", "--all"}, image);
    const LinkRun bridge = run(true, c.state, {"2", "--load=new.img", "--all"}, image);
    EXPECT_EQ(bridge.status, c.status) << bridge.errors;
    EXPECT_EQ(bridge.errors, sim.errors);
    EXPECT_EQ(bridge.eeprom, sim.eeprom);
    EXPECT_EQ(bridge.summaries(), sim.summaries());
  }
}

// The board resets in the middle of a run of writes, and noise and half
// frames come before some replies: the load completes and reads back right.
TEST(BridgeBatch, ABoardResetAndGarbageInTheMiddleOfALoad) {
  const std::map<std::string, std::string> image = {
      {"new.img", eeprom_image_format(other_bytes())}};
  const LinkRun bridge = run(true, monitor_with(monitor_bytes()), {"2", "--load=new.img", "--all"},
                             image, [](FakeBridgeSys& board) {
                               board.reset_at = {300};
                               board.garbage_before = {5, 600, 1500};
                             });
  EXPECT_EQ(bridge.status, 0) << bridge.errors;
  EXPECT_EQ(bridge.out, "loaded 896 bytes from new.img, read back and verified\n");
  // The monitor started with different bytes, so this equality holds only if the load really
  // reached the EEPROM.
  EXPECT_EQ(bridge.eeprom, other_bytes());
  // The write in doubt when the board reset was made again.
  const std::vector<std::string> second = trace_lines(bridge.trace, "W ");
  // Looks at the last character of each W summary, and exactly one may be a 2: the reset costs one
  // repeated write, not a repeat of the whole run.
  EXPECT_EQ(std::count_if(second.begin(), second.end(),
                          [](const std::string& line) { return line.back() == '2'; }),
            1);
}

TEST(BridgeBatch, AWrongFirmwareVersionIsOneLineAndStatusTwo) {
  const LinkRun bridge = run(true, monitor_with(monitor_bytes()), {"2", "--save=image.txt"}, {},
                             [](FakeBridgeSys& board) {
                               board.hello.proto = 2;
                               board.hello.fw_major = 2;
                             });
  EXPECT_EQ(bridge.status, 2);
  EXPECT_EQ(bridge.errors.rfind("fq36adj: the bridge board on /dev/ttyUSB0 has firmware 2.0", 0),
            0u);
  EXPECT_EQ(std::count(bridge.errors.begin(), bridge.errors.end(), '\n'), 1);
  EXPECT_EQ(bridge.out, "");
}

}  // namespace
