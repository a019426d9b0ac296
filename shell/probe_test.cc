// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "link/link.h"
#include "link/running_link.h"
#include "ports/tty_ports.h"
#include "tests/support/fake_bridge.h"
#include "tests/support/screen_session.h"

namespace {

// Runs probe_run against fake hardware and checks the report, the status and, in some tests, the
// trace. probe_tty and probe_bridge each start a ScreenSession for the simulated monitor, put a
// fake system and a link in front of it, and gather the outcome in a ProbeRun. On the tty link
// each read advances a fake clock by a fixed step, so read rates are exact and can be compared as
// text. Tests shape a case beforehand, through the simulator's state, the step and line function,
// or the fake board's fields.
struct ProbeRun {
  int status = -1;
  std::string report;
  std::string trace;
};

std::string run_report(const std::string& link_name, int& status) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  status = probe_run(out, link_name);
  // Closing flushes the stream and settles text and size, so neither may be used earlier.
  std::fclose(out);
  std::string report(text, size);
  // The buffer of open_memstream belongs to the caller; report already holds its own copy.
  std::free(text);
  return report;
}

// What the lines of the tty link show: by default the cable to the simulated
// monitor.
using Lines = std::function<void(FakeSys&, SimMonitor&)>;

void cable(FakeSys& sys, SimMonitor& monitor) { fake_cable_tty(sys, monitor, link_profile()); }

// The probe on the tty link; every read of the lines takes read_us of the
// fake clock.
ProbeRun probe_tty(SimState state, PcType pc_type, uint64_t read_us = 2,
                   const Lines& lines = cable) {
  // The status starts at -1, which probe_run does not return, so a run that never reached the
  // probe fails a check for 0 as well as one for 1.
  ProbeRun run;
  // Declared first and therefore destroyed last, so the monitor outlives the link and the fake
  // system that talk to it.
  ScreenSession session(std::move(state), pc_type);
  FakeSys sys;
  sys.record = false;
  sys.step_per_read_us = read_us;
  FakeSysInstalled installed(sys);
  InstalledLink opened(tty_backend_open, {"/dev/ttyUSB0", "", 100}, sys);
  EXPECT_TRUE(opened.installed) << opened.error;
  // An ASSERT cannot be used in a function that returns a value, so the failure is recorded above
  // and the run ends here.
  if (!opened.installed) return run;
  lines(sys, session.monitor());
  run.report = run_report(opened.link->describe(), run.status);
  run.trace = session.trace();
  return run;
}

bool has(const std::string& report, const std::string& line) {
  // Looks for a part of the report, so an expected text without a line break at its end checks
  // just the beginning of a line.
  return report.find(line) != std::string::npos;
}

TEST(Probe, HealthyMonitor) {
  const ProbeRun run = probe_tty(sim_factory_default(), PcType::com1);
  EXPECT_EQ(run.status, 0) << run.report;
  EXPECT_TRUE(has(run.report, "Link:     tty link on /dev/ttyUSB0\n")) << run.report;
  EXPECT_TRUE(has(run.report,
                  "Lines:    IBM PC, COM1: data out on RTS, clock in on DSR, data in on CTS\n"));
  // The default step of 2 us gives 1e6 / 2 = 500000 reads a second.
  EXPECT_TRUE(has(run.report, "Reading:  500000 reads of the lines per second (2.00 us each)\n"))
      << run.report;
  // The rest of these two lines depends on what the simulated monitor does during the watch, so
  // just the labels are checked.
  EXPECT_TRUE(has(run.report, "Clock:    ")) << run.report;
  EXPECT_TRUE(has(run.report, "Data in:  ")) << run.report;
  EXPECT_TRUE(has(run.report, "Chassis:  answers 12 (0x000c): an FQ36 chassis\n")) << run.report;
  EXPECT_TRUE(has(run.report, "Exchange: attempt 1 of 10, 56 bits in ")) << run.report;
  EXPECT_FALSE(has(run.report, "Warning:")) << run.report;
  EXPECT_TRUE(has(run.report, "Result:   OK, the monitor answers as an FQ36 chassis\n"));
  // One summary for the whole check: the word read, its value 12 in hexadecimal, and success on
  // attempt 1.
  EXPECT_TRUE(has(run.trace, "R 56 02 000c ok 1\n")) << run.trace;
}

TEST(Probe, UnresponsiveMonitor) {
  SimState state = sim_factory_default();
  state.faults.unresponsive = true;
  const ProbeRun run = probe_tty(state, PcType::com1);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.report, "Clock:    not toggling, steady at ")) << run.report;
  EXPECT_TRUE(has(run.report, "Chassis:  no answer in 10 attempts\n")) << run.report;
  EXPECT_TRUE(has(run.report,
                  "Result:   FAILED, no answer and the clock line (DSR) never moved: check that "
                  "the monitor is on, the cable, and the port (PC type, --device)\n"))
      << run.report;
  // With all ten attempts used up, the trace carries the untouched starting value ffff.
  EXPECT_TRUE(has(run.trace, "R 56 02 ffff gave-up 10\n")) << run.trace;
  EXPECT_FALSE(has(run.trace, "bell"));  // the probe asks nobody
}

TEST(Probe, WrongChassis) {
  SimState state = sim_factory_default();
  // One off the 12 that the healthy monitor gives: the reply is valid and arrives, so the failure
  // must be worded differently from silence.
  state.chassis_id = 11;
  const ProbeRun run = probe_tty(state, PcType::com2);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(run.report, "Lines:    IBM PC, COM2: ")) << run.report;
  EXPECT_TRUE(has(run.report, "Chassis:  answers 11 (0x000b): not an FQ36 chassis\n"))
      << run.report;
  EXPECT_TRUE(
      has(run.report, "Result:   FAILED, the monitor answers but is not an FQ36 chassis\n"));
}

TEST(Probe, Pc9801Lines) {
  const ProbeRun run = probe_tty(sim_factory_default(), PcType::pc9801);
  EXPECT_TRUE(has(run.report,
                  "Lines:    NEC PC-9801: data out on RTS, clock in on CD, data in on CI (RI)\n"))
      << run.report;
  // The default cable is wired from link_profile(), so the exchange also succeeds with the clock
  // and data on these other pins.
  EXPECT_EQ(run.status, 0) << run.report;
}

// An adapter that reads the lines every 700 us, and a monitor whose clock
// changes every 500 us: the probe must say that it cannot keep up.
TEST(Probe, WarnsWhenTheAdapterIsTooSlowForTheClock) {
  const ProbeRun run =
      probe_tty(sim_factory_default(), PcType::com1, 700, [](FakeSys& sys, SimMonitor&) {
        // The level flips every 500 us of fake time. Reads 700 us apart miss many of the flips:
        // ten reads span 14 changes but show about 6, or some 1.7 reads per level, which is under
        // the 2 needed.
        sys.inputs = [&sys] { return (sys.clock_us / 500) % 2 ? TIOCM_DSR : 0; };
      });
  const std::string& report = run.report;
  EXPECT_EQ(run.status, 1);
  // 1e6 / 700 is 1428.57, printed without decimals.
  EXPECT_TRUE(has(report, "Reading:  1429 reads of the lines per second (700.00 us each)\n"))
      << report;
  EXPECT_TRUE(has(report, "Clock:    toggling, about ")) << report;
  EXPECT_TRUE(has(report, "Warning:  the lines are read too slowly for this monitor's clock: "))
      << report;
  EXPECT_TRUE(has(report, "use a serial port on the mainboard or a PCI card.\n")) << report;
}

TEST(Probe, NotesASlowAdapterEvenWithoutAClock) {
  // Lines that never move leave no reads per level to judge, so the warning has to come from the
  // rate: 1000 reads a second is below 20000.
  const ProbeRun run = probe_tty(sim_factory_default(), PcType::com1, 1000,  // USB-like
                                 [](FakeSys& sys, SimMonitor&) { sys.inputs = [] { return 0; }; });
  const std::string& report = run.report;
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(has(report,
                  "Warning:  reading the lines takes 1000 us each, as on USB adapters; a "
                  "monitor clocking faster than 250 Hz cannot be followed.\n"))
      << report;
}

// The probe over the bridge, the board set up as the case wants and the
// simulated monitor behind it.
ProbeRun probe_bridge(FakeBridgeSys& sys) {
  ProbeRun run;
  ScreenSession session;
  // Set before the link starts. The monitor lives in session and ends with this function, so
  // afterwards a caller may look at the recorded requests but not use this pointer.
  sys.monitor = &session.monitor();
  FakeSysInstalled installed(sys);
  std::string error;
  auto link = link_backend_start(*link_backend_named("bridge"), {"/dev/ttyUSB0", "", 100}, error);
  EXPECT_TRUE(link) << error;
  if (!link) return run;
  run.report = run_report(link->describe(), run.status);
  run.trace = session.trace();
  // No InstalledLink cleans up here as in probe_tty, so the exchanger is detached and the ports
  // are uninstalled by hand while link still exists.
  link_current().use_exchanger(nullptr);
  ports_uninstall();
  return run;
}

// Over the bridge the board watches the lines and runs the exchange: the
// report says which board, and its figures are the board's.
TEST(Probe, BridgeBoardReportsItselfAndWatchesAtItsOwnRate) {
  FakeBridgeSys sys;
  sys.watch_levels = 0x07;
  // 1600 polls a millisecond are 1600000 a second, or 0.625 us each, which prints as 0.62. Over
  // the one-second watch, 10000 edges then leave 160 reads per level.
  sys.watch_polls_per_ms = 1600;
  sys.watch_clock_edges = 10000;
  const ProbeRun run = probe_bridge(sys);
  const std::string& report = run.report;
  EXPECT_EQ(run.status, 0) << report;
  for (const char* line : {
           "Link:     bridge link on /dev/ttyUSB0\n",
           "Bridge:   board firmware 1.0 (protocol 1), 16 MHz; exchanges run on the board, in "
           "runs\n",
           "Reading:  1600000 reads of the lines per second (0.62 us each)\n",
           "Clock:    toggling, about 5000 Hz (10000 changes in 1.00 s, 160.0 reads per level)\n",
           "Data in:  steady at 1 (asserted)\n",
           "Chassis:  answers 12 (0x000c): an FQ36 chassis\n",
           "Result:   OK, the monitor answers as an FQ36 chassis\n",
       }) {
    EXPECT_TRUE(has(report, line)) << line << report;
  }
  EXPECT_TRUE(has(report, "Exchange: attempt 1 of 10, 56 bits in ")) << report;
  EXPECT_FALSE(has(report, "Warning")) << report;
  // The watch asked for the probe's windows, the data line resting at 1.
  EXPECT_EQ(std::count(sys.requests.begin(), sys.requests.end(), BRIDGE_WATCH), 2);
}

// A board that watches nothing (an older firmware's capabilities) still
// runs the chassis check; the report says what it could not measure.
TEST(Probe, BridgeBoardWithoutAWatch) {
  FakeBridgeSys sys;
  sys.hello.caps = 0x01;  // runs only
  const ProbeRun run = probe_bridge(sys);
  const std::string& report = run.report;
  EXPECT_EQ(run.status, 0) << report;
  EXPECT_TRUE(has(report, "Reading:  the bridge board did not report a watch of the lines\n"))
      << report;
  // The missing watch leaves a rate of 0, far below the slow limit, but a board that reads the
  // lines itself is exempt from that warning.
  EXPECT_FALSE(has(report, "Warning")) << report;
  // The board's capabilities are respected up front: no watch is requested, not even one that
  // would be refused.
  EXPECT_EQ(std::count(sys.requests.begin(), sys.requests.end(), BRIDGE_WATCH), 0);
}

}  // namespace
