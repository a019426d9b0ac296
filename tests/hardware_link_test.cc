// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware links run whole sessions against the simulated monitor at the
// end of a fake cable, and leave the same link log and monitor state as the
// simulated link; the program gives up root before it opens any file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "link/eeprom.h"
#include "link/link.h"
#include "link/running_link.h"
#include "ports/link_backend.h"
#include "shell/program.h"
#include "sim/sim_state.h"
#include "tests/support/fake_bridge.h"
#include "tests/support/screen_session.h"

namespace {

enum class Link { sim, tty, ioport, bridge };

struct SessionResult {
  std::string trace;
  std::string state;
  std::string screen;
};

// One session of link calls: the chassis check, DAC and status traffic, an
// EEPROM byte written and read back, and whatever retries the faults cause.
void link_session() {
  uint16_t value = 0;
  monitor_read(0x56, 2, value);
  monitor_read(0x50, 0x06, value);
  monitor_write(0x10, 0x06, 0x0080);
  monitor_read(0x50, 0x06, value);
  monitor_read(0x55, 0x04, value);
  (void)eeprom_write(0x0A1, 0xFF, 0x5A);
  eeprom_read(0x0A1, 0xFF);
  monitor_read(0x0150, 0x00, value);
}

SessionResult run_session(Link link, PcType pc_type, const SimState& state,
                          const std::string& keys) {
  ScreenSession session(state, pc_type);
  FakeBridgeSys sys;  // a FakeSys with a bridge board on its serial device
  sys.record = false;
  if (link == Link::ioport) sys.as_sudo_root();
  FakeSysInstalled installed(sys);
  std::unique_ptr<LinkBackend> hardware;
  if (link != Link::sim) {
    std::string error;
    const char* names[] = {"sim", "tty", "ioport", "bridge"};
    hardware = link_backend_named(names[static_cast<int>(link)])
                   ->open({link == Link::ioport ? "" : "/dev/ttyUSB0", "", 100}, error);
    EXPECT_TRUE(hardware) << error;
    if (!hardware) return {};
    if (link == Link::tty) {
      fake_cable_tty(sys, session.monitor(), link_profile());
    } else if (link == Link::ioport) {
      fake_cable_ioport(sys, session.monitor());
    } else {
      sys.monitor = &session.monitor();
    }
    EXPECT_TRUE(hardware->attach(link_profile().control_port, link_profile().status_port, error))
        << error;
    EXPECT_TRUE(link_backend_install(*hardware));
  }
  session.run(keys, link_session);
  SessionResult result{session.trace(), sim_state_serialize(session.monitor().state()),
                       session.screen()};
  link_current().use_exchanger(nullptr);
  ports_uninstall();
  return result;
}

struct SessionCase {
  const char* name;
  Link link;
  PcType pc_type;
  const char* connected_to;
};

const SessionCase SESSION_CASES[] = {
    {"tty COM1", Link::tty, PcType::com1, "com1"},
    {"tty COM2", Link::tty, PcType::com2, "com2"},
    {"tty PC-9801", Link::tty, PcType::pc9801, "pc98"},
    {"ioport COM1", Link::ioport, PcType::com1, "com1"},
    {"ioport COM2", Link::ioport, PcType::com2, "com2"},
    {"bridge COM1", Link::bridge, PcType::com1, "com1"},
    {"bridge PC-9801", Link::bridge, PcType::pc9801, "pc98"},
};

TEST(HardwareLinkSession, SameLogAndStateAsTheSimulatedLink) {
  for (const SessionCase& c : SESSION_CASES) {
    SimState state = sim_factory_default();
    state.connected_to = c.connected_to;
    const SessionResult sim = run_session(Link::sim, c.pc_type, state, "");
    const SessionResult hardware = run_session(c.link, c.pc_type, state, "");
    EXPECT_NE(sim.trace.find("R 56 02 000c ok 1"), std::string::npos) << c.name << "\n"
                                                                      << sim.trace;
    EXPECT_EQ(hardware.trace, sim.trace) << c.name;
    EXPECT_EQ(hardware.state, sim.state) << c.name;
  }
}

TEST(HardwareLinkSession, SameLogThroughRetriesAndAGiveUp) {
  SimState state = sim_factory_default();
  state.faults.fail_exchanges = 12;  // ten failures, the bell, Enter, two more
  state.faults.after = 2;            // ... once two attempts were answered
  state.faults.unresponsive_for = 0;
  state.faults.fail_on.push_back({0x50, 0x06, 30});  // the DAC reads: given up with "c"
  const std::string keys = "\rxc\rc";
  for (const SessionCase& c : SESSION_CASES) {
    SimState connected = state;
    connected.connected_to = c.connected_to;
    const SessionResult sim = run_session(Link::sim, c.pc_type, connected, keys);
    const SessionResult hardware = run_session(c.link, c.pc_type, connected, keys);
    EXPECT_NE(sim.trace.find("bell"), std::string::npos) << c.name << "\n" << sim.trace;
    EXPECT_EQ(hardware.trace, sim.trace) << c.name;
    EXPECT_EQ(hardware.state, sim.state) << c.name;
    EXPECT_EQ(hardware.screen, sim.screen) << c.name;
  }
}

// The order that keeps root from owning any file: port access, root given
// up, then the link log (and every other file) opened.
TEST(HardwareLinkProgram, RootIsGivenUpBeforeAnyFileIsOpened) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/fq36adj-root-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const fs::path old_dir = fs::current_path();
  fs::current_path(pattern);

  FakeSys sys;
  sys.as_sudo_root();
  sys.step_per_look_us = 1000;
  SimMonitor monitor;
  fake_cable_ioport(sys, monitor);
  std::vector<std::string> order;
  sys.on_call = [&](const std::string& call) {
    if (call.rfind("ioperm", 0) == 0 || call.rfind("setresuid", 0) == 0) {
      order.push_back(call + (fs::exists("trace.log") ? " after the log" : " before the log"));
    }
  };
  sys.record = false;
  FakeSysInstalled installed(sys);
  const char* args[] = {"fq36adj", "--link=ioport", "--trace=trace.log", "--probe", "2"};
  ProgramScreens screens;
  testing::internal::CaptureStdout();
  const int status = program_main(5, const_cast<char**>(args), screens);
  const std::string report = testing::internal::GetCapturedStdout();
  const bool log_written = fs::exists("trace.log");
  fs::current_path(old_dir);
  fs::remove_all(pattern);

  EXPECT_EQ(order, (std::vector<std::string>{"ioperm 0x3f8 8 1 before the log",
                                             "ioperm 0x2f8 8 1 before the log",
                                             "setresuid 1000 before the log"}));
  EXPECT_TRUE(log_written);
  EXPECT_EQ(sys.euid, 1000u);
  EXPECT_NE(report.find("Link:     ioport link on COM1's UART\n"), std::string::npos) << report;
  EXPECT_EQ(status, 0) << report;
}

}  // namespace
