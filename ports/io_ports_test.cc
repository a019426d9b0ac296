// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/io_ports.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "link/link.h"
#include "platform/privileges.h"
#include "ports/tty_ports.h"
#include "tests/support/fake_sys.h"

namespace {

using Calls = std::vector<std::string>;

// Port access first, then what only root may set up, then root given up.
TEST(IoPorts, OpenGainsAccessThenGivesUpRoot) {
  FakeSys sys;
  sys.as_sudo_root();
  FakeSysInstalled installed(sys);
  std::string error;
  auto link = io_backend_open({"", "", 100}, error);
  ASSERT_TRUE(link) << error;
  // The order matters at the end too: both group calls precede setresuid, because a process that
  // is no longer root may not change its groups.
  const Calls expected = {
      "ioperm 0x3f8 8 1",  "ioperm 0x2f8 8 1", "mlockall",       "setrlimit RTPRIO 40",
      "setgroups 1000 20", "setresgid 1000",   "setresuid 1000",
  };
  EXPECT_EQ(sys.calls, expected);
  EXPECT_EQ(sys.euid, 1000u);
  EXPECT_EQ(sys.egid, 1000u);
}

TEST(IoPorts, OneLineErrorsWithoutPortAccess) {
  struct Case {
    int error_number;
    const char* message;
  };
  // The plain fake stands for a build without port I/O, so its ENOSYS gives the x86 message; the
  // next test covers the other meaning.
  const Case cases[] = {
      {EPERM,
       "--link=ioport needs root for port access (run it with sudo, or use --link=tty, which "
       "does not)"},
      {ENOSYS, "--link=ioport works on x86 Linux only; use --link=tty"},
  };
  for (const Case& c : cases) {
    // A fresh fake for each case, so that the recorded calls start empty.
    FakeSys sys;
    sys.fail["ioperm"] = c.error_number;
    FakeSysInstalled installed(sys);
    std::string error;
    EXPECT_FALSE(io_backend_open({"", "", 100}, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(sys.calls, Calls{"ioperm 0x3f8 8 1"});  // nothing after the refusal
  }
}

// On an x86 build, ENOSYS comes from the kernel or a sandbox (a container
// that filters the call), and is named as such.
TEST(IoPorts, EnosysFromTheKernelIsNamedAsSuch) {
  struct PortIoSys : FakeSys {
    bool port_io_built() const override { return true; }
  } sys;
  sys.fail["ioperm"] = ENOSYS;
  FakeSysInstalled installed(sys);
  std::string error;
  EXPECT_FALSE(io_backend_open({"", "", 100}, error));
  EXPECT_EQ(error,
            "--link=ioport: ioperm failed with ENOSYS (function not implemented): this kernel "
            "or its sandbox gives no port access; use --link=tty");
}

TEST(IoPorts, DeviceOptionBelongsToTheTtyLink) {
  FakeSys sys;
  // With root at hand the open would otherwise succeed, so the refusal can come from the device
  // option alone.
  sys.as_sudo_root();
  FakeSysInstalled installed(sys);
  std::string error;
  EXPECT_FALSE(io_backend_open({"/dev/ttyS0", "", 100}, error));
  EXPECT_EQ(error,
            "--device belongs to the tty link; the ioport link takes the PC type's COM port");
  // The option is checked before the link is built: no port access is requested and root is not
  // touched.
  EXPECT_TRUE(sys.calls.empty());
}

// Ports 0x32 and 0x33 are the DMA controller's on a PC: the PC-9801's row,
// which uses them, is refused before the first exchange.
TEST(IoPorts, RefusesThePc9801Ports) {
  struct Case {
    size_t profile;  // the PORT_PROFILES row
    bool accepted;
    const char* name;
  };
  // Rows count from 0 but the message's PC types from 1: rows 1 and 2 are types 2 and 3, and row 0
  // is the PC-9801's.
  for (const Case& c : {Case{1, true, "COM1"}, Case{2, true, "COM2"}, Case{0, false, ""}}) {
    FakeSys sys;
    sys.as_sudo_root();
    FakeSysInstalled installed(sys);
    std::string error;
    auto link = io_backend_open({"", "", 100}, error);
    // Opening succeeds for the PC-9801's row as well, since the ports are not known until attach.
    ASSERT_TRUE(link);
    const PortProfile& profile = PORT_PROFILES[c.profile];
    EXPECT_EQ(link->attach(profile.control_port, profile.status_port, error), c.accepted)
        << c.profile;
    if (c.accepted) {
      EXPECT_EQ(link->describe(), std::string("ioport link on ") + c.name + "'s UART");
    } else {
      EXPECT_EQ(error,
                "the ioport link drives COM1 and COM2 only: ports 0x32 and 0x33 are the "
                "PC-9801's and on a PC belong to the DMA controller (choose PC type 2 or 3, or "
                "use --link=tty)");
    }
  }
}

TEST(IoPorts, TouchesNoPortOutsideTheTwoUarts) {
  FakeSys sys;
  sys.as_sudo_root();
  FakeSysInstalled installed(sys);
  InstalledLink opened(io_backend_open, {"", "", 100}, sys);
  ASSERT_TRUE(opened.installed) << opened.error;
  port_out(0x32, 0x25);
  EXPECT_EQ(port_in(0x33), 0xFF);
  // The nearest ports outside the ranges: 0x2F7 is one below COM2's first port, 0x2F8, and 0x400
  // is one above COM1's last, 0x3FF.
  port_out(0x2F7, 0);
  port_out(0x400, 0);
  EXPECT_TRUE(sys.calls.empty());
  // Ports inside the ranges do reach the system layer, which shows that the empty record above
  // comes from the range check and not from a link that does nothing.
  port_out(0x3FC, 0x02);
  EXPECT_EQ(port_in(0x2FE), 0xFF);  // the fake's idle bus
  EXPECT_EQ(sys.calls, (Calls{"outb 0x3fc 0x02", "inb 0x2fe"}));
}

TEST(IoPorts, ExactPortAccessesOfOneByteOnEachComPort) {
  struct Case {
    size_t profile;  // the PORT_PROFILES row
    const char* control;
    const char* status;
  };
  for (const Case& c : {Case{1, "0x3fc", "0x3fe"}, Case{2, "0x2fc", "0x2fe"}}) {
    FakeSys sys;
    sys.as_sudo_root();
    FakeSysInstalled installed(sys);
    InstalledLink opened(io_backend_open, {"", "", 100}, sys, &PORT_PROFILES[c.profile]);
    ASSERT_TRUE(opened.installed) << opened.error;
    // Each read flips the level before answering, so the first read gives 0x00 and the second
    // 0x20. Every wait for a clock level thus ends at its first read, which makes the number of
    // reads exact.
    bool high = true;
    sys.in = [&](uint16_t) -> uint8_t {
      high = !high;
      return high ? 0x20 : 0x00;  // DSR
    };
    EXPECT_EQ(link_send_byte(0x03), 0);
    const std::string out = std::string("outb ") + c.control;
    const std::string in = std::string("inb ") + c.status;
    // The expected record is one write of 0x00, then a read, a write and a read for each of the 8
    // bits, then a closing write of 0x02: 26 calls.
    Calls expected = {out + " 0x00"};
    for (int bit = 0; bit < 8; ++bit) {
      expected.push_back(in);
      // Bits go out lowest first. 0x03 has bits 0 and 1 set, so the first two writes are 0x02 and
      // the other six 0x00.
      expected.push_back(out + (bit < 2 ? " 0x02" : " 0x00"));  // every write reaches the port
      expected.push_back(in);
    }
    expected.push_back(out + " 0x02");
    EXPECT_EQ(sys.calls, expected);
  }
  // The profile outlasts the loop, which ends on COM2's row; COM1's is put back for the tests that
  // follow.
  link_set_profile(PORT_PROFILES[1]);
}

TEST(Privileges, WhomRootIsGivenUpTo) {
  struct Case {
    const char* name;
    uid_t uid, euid;
    std::map<std::string, std::string> env;
    Calls calls;
    const char* error;  // nullptr: succeeds
  };
  // The real user decides first: 1001 with an effective 0 drops to 1001 whatever SUDO_UID says. A
  // real user of 0 is looked up in the sudo variables: with neither set root is kept and the call
  // succeeds, but a missing or half-numeric one is an error.
  const Case cases[] = {
      {"sudo",
       0,
       0,
       {{"SUDO_UID", "1000"}, {"SUDO_GID", "1000"}},
       {"setgroups 1000 20", "setresgid 1000", "setresuid 1000"},
       nullptr},
      {"set-user-ID root: the real user, SUDO_UID ignored",
       1001,
       0,
       {{"SUDO_UID", "0"}},
       {"setgroups 1000 20", "setresgid 1000", "setresuid 1001"},
       nullptr},
      {"root itself", 0, 0, {}, {}, nullptr},
      {"not root", 1000, 1000, {{"SUDO_UID", "1000"}}, {}, nullptr},
      {"SUDO_GID missing",
       0,
       0,
       {{"SUDO_UID", "1000"}},
       {},
       "cannot tell whom to give root up to (SUDO_UID and SUDO_GID must be numbers)"},
      {"SUDO_UID not a number",
       0,
       0,
       {{"SUDO_UID", "10x"}, {"SUDO_GID", "1000"}},
       {},
       "cannot tell whom to give root up to (SUDO_UID and SUDO_GID must be numbers)"},
  };
  for (const Case& c : cases) {
    FakeSys sys;
    sys.uid = c.uid;
    sys.euid = c.euid;
    sys.gid = sys.egid = 1000;
    sys.env = c.env;
    std::string error;
    EXPECT_EQ(privileges_drop(sys, error), c.error == nullptr) << c.name;
    // The two error cases expect no calls, so the target must be settled before any ID is changed,
    // and no process is left half dropped.
    EXPECT_EQ(sys.calls, c.calls) << c.name;
    if (c.error) {
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST(Privileges, AFailedDropStopsTheProgram) {
  FakeSys sys;
  sys.as_sudo_root();
  // setresuid is the last step, so the port access and the groups have already changed when it
  // fails. The open must still return null, or the program would go on as root.
  sys.fail["setresuid"] = EPERM;
  FakeSysInstalled installed(sys);
  std::string error;
  EXPECT_FALSE(io_backend_open({"", "", 100}, error));
  EXPECT_EQ(error, "cannot give up root privileges: Operation not permitted");
}

TEST(ExchangePriority, RealTimeForTheLengthOfAnExchange) {
  FakeSys sys;
  sys.as_sudo_root();
  FakeSysInstalled installed(sys);
  InstalledLink opened(io_backend_open, {"", "", 100}, sys);
  ASSERT_TRUE(opened.installed) << opened.error;
  // Goes through the installed port operation to the link's ExchangePriority, so this also tests
  // the binding made in port_ops.
  interrupts_disable();
  EXPECT_EQ(sys.policy, SCHED_FIFO);
  interrupts_enable();
  EXPECT_EQ(sys.policy, SCHED_OTHER);
  interrupts_enable();  // a second enable changes nothing
  EXPECT_EQ(sys.calls,
            (Calls{"sched_setscheduler SCHED_FIFO 40", "sched_setscheduler SCHED_OTHER 0"}));
}

TEST(ExchangePriority, RefusedOnceThenSkippedHarmlessly) {
  FakeSys sys;  // a plain user with a real-time allowance of 10
  // The allowance caps the priority: 10 is asked for below, not 40.
  sys.rtprio = {10, 10};
  sys.fail["sched_setscheduler"] = EPERM;
  // A refused mlockall must not fail the open, which the assertion on opened.installed checks.
  sys.fail["mlockall"] = ENOMEM;
  FakeSysInstalled installed(sys);
  InstalledLink opened(tty_backend_open, {"/dev/ttyUSB0", "", 100}, sys);
  ASSERT_TRUE(opened.installed) << opened.error;
  for (int i = 0; i < 3; ++i) {
    interrupts_disable();
    interrupts_enable();
  }
  // Three rounds make one call. The first refusal ends further attempts, and leaving makes no call
  // because the real-time class was never entered.
  EXPECT_EQ(sys.calls, Calls{"sched_setscheduler SCHED_FIFO 10"});
}

TEST(ExchangePriority, NoAllowanceNoAttempt) {
  FakeSys sys;  // a plain user without a real-time allowance
  FakeSysInstalled installed(sys);
  InstalledLink opened(tty_backend_open, {"/dev/ttyUSB0", "", 100}, sys);
  ASSERT_TRUE(opened.installed) << opened.error;
  // Without an allowance there is no priority to ask for, so the scheduler is not called even
  // once.
  interrupts_disable();
  interrupts_enable();
  EXPECT_TRUE(sys.calls.empty());
}

}  // namespace
