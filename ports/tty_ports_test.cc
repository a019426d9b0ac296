// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/tty_ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "link/link.h"
#include "platform/fatal_restore.h"
#include "ports/link_backend.h"
#include "ports/port_wait.h"
#include "tests/support/fake_sys.h"
#include "tests/support/modem_status_cases.h"

namespace {

using Calls = std::vector<std::string>;

const Calls OPEN_CALLS = {
    "open /dev/ttyUSB0 O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC",
    "tcgetattr",
    "TIOCEXCL",
    "flock LOCK_EX|LOCK_NB",
    "TIOCMGET",
    "tcsetattr",
    "TIOCMBIC DTR",
};

TEST(TtyPorts, OpenClaimsTheDeviceAndTurnsDtrOff) {
  FakeSys sys;
  sys.settings.c_cflag = CRTSCTS | HUPCL | B9600;
  TtyPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("/dev/ttyUSB0", error)) << error;
  EXPECT_EQ(sys.calls, OPEN_CALLS);
  // RTS belongs to the link: no flow control, no hang-up on CD or close.
  EXPECT_EQ(sys.settings.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(sys.settings.c_cflag & HUPCL, 0u);
  EXPECT_NE(sys.settings.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(sys.settings.c_lflag & ICANON, 0u);
  EXPECT_EQ(sys.lines & TIOCM_DTR, 0);
  EXPECT_NE(sys.lines & TIOCM_RTS, 0);  // left as the device held it
}

TEST(TtyPorts, CloseRestoresSettingsThenLines) {
  FakeSys sys;
  sys.settings.c_cflag = CRTSCTS | B9600;
  TtyPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("/dev/ttyUSB0", error));
  ports.port_out(0x3FC, 0x00);
  sys.calls.clear();
  ports.close();
  EXPECT_EQ(sys.calls, (Calls{"tcsetattr", "TIOCMSET DTR|RTS", "TIOCNXCL", "close"}));
  EXPECT_EQ(sys.settings.c_cflag, static_cast<tcflag_t>(CRTSCTS | B9600));
  EXPECT_EQ(sys.lines & (TIOCM_DTR | TIOCM_RTS), TIOCM_DTR | TIOCM_RTS);
  EXPECT_FALSE(sys.device_open);
  sys.calls.clear();
  ports.close();  // once only
  EXPECT_TRUE(sys.calls.empty());
}

// A fault signal's handler runs the fatal restores before the signal takes
// its course: the device's settings and exclusive mark go back then too.
TEST(TtyPorts, AFaultPutsTheSettingsAndTheExclusiveMarkBack) {
  FakeSys sys;
  sys.settings.c_cflag = CRTSCTS | B9600;
  TtyPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("/dev/ttyUSB0", error));
  sys.calls.clear();
  fatal_restore_run();
  EXPECT_EQ(sys.calls, (Calls{"tcsetattr", "TIOCNXCL"}));
  EXPECT_EQ(sys.settings.c_cflag, static_cast<tcflag_t>(CRTSCTS | B9600));
  sys.calls.clear();
  ports.close();
  fatal_restore_run();  // a released device is not touched again
  EXPECT_EQ(sys.calls, (Calls{"tcsetattr", "TIOCMSET DTR|RTS", "TIOCNXCL", "close"}));
}

// The line word TIOCMGET reports for each named line, written out here so
// that a slip in the link's own translation shows.
constexpr std::array<ModemLineNative<int>, 4> TIOCM_LINES = {{
    {MODEM_CARRIER, TIOCM_CAR},
    {MODEM_RING, TIOCM_RNG},
    {MODEM_DSR, TIOCM_DSR},
    {MODEM_CTS, TIOCM_CTS},
}};

TEST(TtyPorts, StatusBytesAreBuiltFromTheLines) {
  for (const ModemStatusCase& c : MODEM_STATUS_CASES) {
    FakeSys sys;
    TtyPorts ports(sys);
    std::string error;
    ASSERT_TRUE(ports.open("/dev/ttyUSB0", error));
    sys.inputs = [&] { return native_lines(c.lines, TIOCM_LINES); };
    sys.calls.clear();
    EXPECT_EQ(ports.port_in(c.port), c.byte) << std::hex << c.port << " " << c.lines;
    EXPECT_EQ(sys.calls, Calls{"TIOCMGET"});  // one call per read
  }
}

TEST(TtyPorts, OtherPortsReadAsNothingWithoutACall) {
  FakeSys sys;
  TtyPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("/dev/ttyUSB0", error));
  sys.calls.clear();
  EXPECT_EQ(ports.port_in(0x3F8), 0xFF);
  ports.port_out(0x3F8, 0x41);
  ports.port_out(0x33, 0x25);
  EXPECT_TRUE(sys.calls.empty());
}

TEST(TtyPorts, WritesSetRtsOnlyWhenItChanges) {
  struct Case {
    uint16_t port;
    uint8_t value;
    const char* call;  // nullptr: no call
  };
  // Starts with RTS on (as after open); each row follows the previous one.
  const Case cases[] = {
      {0x3FC, 0x02, nullptr},        {0x3FC, 0x00, "TIOCMBIC RTS"}, {0x3FC, 0x00, nullptr},
      {0x3FC, 0x03, "TIOCMBIS RTS"},  // the DTR bit is ignored: DTR stays off
      {0x3FC, 0x01, "TIOCMBIC RTS"}, {0x2FC, 0x02, "TIOCMBIS RTS"}, {0x32, 0x05, "TIOCMBIC RTS"},
      {0x32, 0x25, "TIOCMBIS RTS"},  {0x32, 0x27, nullptr},
  };
  FakeSys sys;
  TtyPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("/dev/ttyUSB0", error));
  for (const Case& c : cases) {
    sys.calls.clear();
    ports.port_out(c.port, c.value);
    EXPECT_EQ(sys.calls, c.call ? Calls{c.call} : Calls{}) << std::hex << c.port << " " << +c.value;
    EXPECT_EQ(sys.lines & TIOCM_DTR, 0);
  }
}

TEST(TtyPorts, AFailedLineChangeIsTriedAgain) {
  FakeSys sys;
  TtyPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("/dev/ttyUSB0", error));
  sys.fail["TIOCMBIC"] = EIO;
  ports.port_out(0x3FC, 0x00);
  sys.fail.clear();
  sys.calls.clear();
  ports.port_out(0x3FC, 0x00);
  EXPECT_EQ(sys.calls, Calls{"TIOCMBIC RTS"});
}

// A byte sent through the link costs exactly these calls: per bit one read
// for each clock level and one call where the data line changes.
TEST(TtyPorts, ExactCallsOfOneByteOnEachProfile) {
  struct Case {
    size_t profile;  // the PORT_PROFILES row
    int clock_line;
  };
  for (const Case& c : {Case{1, TIOCM_DSR}, Case{2, TIOCM_DSR}, Case{0, TIOCM_CAR}}) {
    FakeSys sys;
    FakeSysInstalled installed(sys);
    InstalledLink opened(tty_backend_open, {"/dev/ttyUSB0", "", 100}, sys,
                         &PORT_PROFILES[c.profile]);
    ASSERT_TRUE(opened.installed) << opened.error;
    // The monitor's clock: low at the first read, then one level per read.
    bool high = true;
    sys.inputs = [&] {
      high = !high;
      return high ? c.clock_line : 0;
    };
    EXPECT_EQ(link_send_byte(0xA5), 0);  // 1 0 1 0 0 1 0 1, bit 0 first
    const Calls expected = {
        "TIOCMBIC RTS",                              // the line drops before the first bit
        "TIOCMGET",     "TIOCMBIS RTS", "TIOCMGET",  // 1
        "TIOCMGET",     "TIOCMBIC RTS", "TIOCMGET",  // 0
        "TIOCMGET",     "TIOCMBIS RTS", "TIOCMGET",  // 1
        "TIOCMGET",     "TIOCMBIC RTS", "TIOCMGET",  // 0
        "TIOCMGET",     "TIOCMGET",                  // 0
        "TIOCMGET",     "TIOCMBIS RTS", "TIOCMGET",  // 1
        "TIOCMGET",     "TIOCMBIC RTS", "TIOCMGET",  // 0
        "TIOCMGET",     "TIOCMBIS RTS", "TIOCMGET",  // 1, and the line rests at 1
    };
    EXPECT_EQ(sys.calls, expected) << "profile " << c.profile;
  }
  link_set_profile(PORT_PROFILES[1]);
}

TEST(TtyPorts, ReceivedDataComesFromCtsOrRi) {
  struct Case {
    size_t profile;  // the PORT_PROFILES row
    int clock_line;
    int data_line;
  };
  for (const Case& c : {Case{1, TIOCM_DSR, TIOCM_CTS}, Case{0, TIOCM_CAR, TIOCM_RNG}}) {
    FakeSys sys;
    FakeSysInstalled installed(sys);
    InstalledLink opened(tty_backend_open, {"/dev/ttyUSB0", "", 100}, sys,
                         &PORT_PROFILES[c.profile]);
    ASSERT_TRUE(opened.installed) << opened.error;
    const uint8_t byte = 0x6C;
    int read = 0;
    sys.inputs = [&] {
      const int bit = read / 2;
      const bool high = read++ % 2;
      return (high ? c.clock_line : 0) | (((byte >> bit) & 1) ? c.data_line : 0);
    };
    EXPECT_EQ(link_receive_byte(), byte) << "profile " << c.profile;
    EXPECT_EQ(sys.calls, Calls(16, "TIOCMGET"));  // the data line is not touched
  }
  link_set_profile(PORT_PROFILES[1]);
}

TEST(TtyPorts, OneLineErrors) {
  struct Case {
    const char* call;
    int error_number;
    const char* message;
  };
  const Case cases[] = {
      {"open", ENOENT, "/dev/ttyUSB0: no such device (is the adapter plugged in?"},
      {"open", ENXIO, "/dev/ttyUSB0: no such device"},
      {"open", EACCES,
       "/dev/ttyUSB0: permission denied; join the group 'dialout' (sudo usermod -aG dialout "
       "$USER, then log in again)"},
      {"open", EBUSY, "/dev/ttyUSB0: device busy"},
      {"flock", EWOULDBLOCK, "/dev/ttyUSB0: device busy"},
      {"TIOCEXCL", EBUSY, "/dev/ttyUSB0: device busy"},
      {"tcgetattr", ENOTTY, "/dev/ttyUSB0: not a serial port"},
      {"TIOCMGET", EINVAL, "/dev/ttyUSB0: not a serial port (it has no modem-control lines)"},
      {"TIOCMGET", ENOTTY, "/dev/ttyUSB0: not a serial port (it has no modem-control lines)"},
      {"TIOCMGET", EIO, "/dev/ttyUSB0: no serial port hardware answers behind this device"},
  };
  for (const Case& c : cases) {
    FakeSys sys;
    sys.fail[c.call] = c.error_number;
    FakeSysInstalled installed(sys);
    std::string error;
    EXPECT_FALSE(tty_backend_open({"/dev/ttyUSB0", "", 100}, error));
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(sys.device_open) << c.call;  // nothing left open
    // A claim that went as far as the exclusive mark takes it back.
    const bool marked =
        std::find(sys.calls.begin(), sys.calls.end(), "TIOCEXCL") != sys.calls.end() &&
        std::string(c.call) != "TIOCEXCL";
    EXPECT_EQ(std::find(sys.calls.begin(), sys.calls.end(), "TIOCNXCL") != sys.calls.end(), marked)
        << c.call;
  }
}

TEST(TtyPorts, PermissionDeniedWithoutAGroupToJoin) {
  FakeSys sys;
  sys.fail["open"] = EACCES;
  sys.device_gid = 0;
  FakeSysInstalled installed(sys);
  std::string error;
  EXPECT_FALSE(tty_backend_open({"/dev/ttyS0", "", 100}, error));
  EXPECT_EQ(error, "/dev/ttyS0: permission denied (ask the administrator for access)");
}

TEST(TtyLink, DefaultDeviceFollowsTheComPort) {
  struct Case {
    size_t profile;      // the PORT_PROFILES row
    const char* opened;  // nullptr: refused
  };
  for (const Case& c : {Case{1, "/dev/ttyS0"}, Case{2, "/dev/ttyS1"}, Case{0, nullptr}}) {
    FakeSys sys;
    FakeSysInstalled installed(sys);
    std::string error;
    auto link = tty_backend_open({"", "", 100}, error);
    ASSERT_TRUE(link) << error;
    EXPECT_FALSE(sys.device_open);  // not before the PC type is settled
    const PortProfile& profile = PORT_PROFILES[c.profile];
    const bool attached = link->attach(profile.control_port, profile.status_port, error);
    if (c.opened) {
      EXPECT_TRUE(attached) << error;
      EXPECT_EQ(link->describe(), std::string("tty link on ") + c.opened);
    } else {
      EXPECT_FALSE(attached);
      EXPECT_EQ(error,
                "the PC-9801 type on the tty link needs --device=PATH (the serial device the "
                "monitor is on)");
    }
  }
}

TEST(TtyLink, GivenDeviceIsOpenedAtOnceAndKept) {
  FakeSys sys;
  FakeSysInstalled installed(sys);
  std::string error;
  auto link = tty_backend_open({"/dev/ttyUSB3", "", 100}, error);
  ASSERT_TRUE(link);
  EXPECT_TRUE(sys.device_open);
  sys.calls.clear();
  EXPECT_TRUE(link->attach(0x32, 0x33, error));  // the PC-9801 with --device
  EXPECT_TRUE(sys.calls.empty());
  EXPECT_EQ(link->describe(), "tty link on /dev/ttyUSB3");
  link.reset();
  EXPECT_FALSE(sys.device_open);
}

}  // namespace

namespace {

TEST(HardwareLinks, SetTheWaitBoundWhileTheyLive) {
  FakeSys sys;
  sys.as_sudo_root();
  FakeSysInstalled installed(sys);
  ASSERT_EQ(port_wait_limit_us(), 0u);  // the simulated link's runs depend on polls alone
  std::string error;
  for (const char* kind : {"tty", "ioport"}) {
    auto link =
        link_backend_named(kind)->open({kind[0] == 't' ? "/dev/ttyUSB0" : "", "", 250}, error);
    ASSERT_TRUE(link) << error;
    EXPECT_EQ(port_wait_limit_us(), 250'000u) << kind;
    link.reset();
    EXPECT_EQ(port_wait_limit_us(), 0u) << kind;
  }
  sys.fail["open"] = ENOENT;
  EXPECT_FALSE(tty_backend_open({"/dev/ttyUSB0", "", 250}, error));
  EXPECT_EQ(port_wait_limit_us(), 0u);  // a link that failed leaves nothing behind
}

}  // namespace
