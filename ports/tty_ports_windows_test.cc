// SPDX-License-Identifier: GPL-2.0-or-later
// The COM-port modem-line link through a fake of its Win32 calls: the same
// cases as the Linux tty link's.
#include "ports/tty_ports_windows.h"

#include <gtest/gtest.h>

#include "link/link.h"
#include "ports/link_backend.h"
#include "ports/ports.h"
#include "tests/support/fake_win_sys_windows.h"
#include "tests/support/modem_status_cases.h"

namespace {

using Calls = std::vector<std::string>;

// The line query comes before the first Set call: a port without modem lines is refused with its
// settings untouched.
const Calls OPEN_CALLS = {
    "open \\\\.\\COM3",   "GetCommState", "GetCommTimeouts",
    "GetCommModemStatus", "SetCommState", "SetCommTimeouts",
};

// The backend opened on the fake and installed on the link for one test.
struct OpenedLink {
  // Must stay declared before link: members are built in this order, and building link writes the
  // message here.
  std::string error;
  std::unique_ptr<LinkBackend> link;
  bool installed = false;
  OpenedLink(const LinkOptions& options, FakeWinSys& sys, const PortProfile& profile)
      : link(tty_backend_open(options, error)) {
    // The profile is chosen before the operations are installed.
    if (link) link_set_profile(profile);
    installed = link && ports_install(link->port_ops());
    // Drops the calls made by the open, so a test counts only what its own exchange causes.
    sys.calls.clear();
  }
  ~OpenedLink() {
    // Comes before the members are destroyed, because the installed operations hold a pointer into
    // link.
    if (installed) ports_uninstall();
    // The profile is shared by all tests in the program, so row 1 is put back for the next one.
    link_set_profile(PORT_PROFILES[1]);
  }
};

TEST(ComPorts, OpenClaimsThePortTurnsFlowControlAndDtrOff) {
  FakeWinSys sys;
  ComPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("COM3", error)) << error;
  EXPECT_EQ(sys.calls, OPEN_CALLS);
  EXPECT_FALSE(sys.settings.fOutxCtsFlow);
  EXPECT_EQ(sys.settings.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_NE(sys.settings.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_EQ(sys.timeouts.ReadIntervalTimeout, MAXDWORD);  // reads never wait
}

TEST(ComPorts, CloseRestoresSettingsThenTimeoutsAndLetsThePortGo) {
  FakeWinSys sys;
  const DCB found = sys.settings;
  const COMMTIMEOUTS found_timeouts = sys.timeouts;
  ComPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("COM3", error));
  sys.calls.clear();
  ports.close();
  EXPECT_EQ(sys.calls, (Calls{"SetCommState", "SetCommTimeouts", "CloseHandle"}));
  EXPECT_EQ(sys.settings.fRtsControl, found.fRtsControl);
  EXPECT_EQ(sys.settings.fDtrControl, found.fDtrControl);
  // The fake starts with CTS flow control on and the open turns it off, so TRUE here can only come
  // from the restore.
  EXPECT_TRUE(sys.settings.fOutxCtsFlow);
  EXPECT_EQ(sys.timeouts.ReadTotalTimeoutConstant, found_timeouts.ReadTotalTimeoutConstant);
  EXPECT_FALSE(sys.port_open);
}

// The line word GetCommModemStatus reports for each named line, written out
// here so that a slip in the link's own translation shows.
constexpr std::array<ModemLineNative<DWORD>, 4> MS_LINES = {{
    {MODEM_CARRIER, MS_RLSD_ON},
    {MODEM_RING, MS_RING_ON},
    {MODEM_DSR, MS_DSR_ON},
    {MODEM_CTS, MS_CTS_ON},
}};

TEST(ComPorts, StatusBytesAreBuiltFromTheLines) {
  for (const ModemStatusCase& c : MODEM_STATUS_CASES) {
    FakeWinSys sys;
    ComPorts ports(sys);
    std::string error;
    ASSERT_TRUE(ports.open("COM3", error));
    // The fake calls this at each status query, so the case's lines are translated through
    // MS_LINES and not through the link's own COM_LINES.
    sys.inputs = [&] { return native_lines(c.lines, MS_LINES); };
    sys.calls.clear();
    EXPECT_EQ(ports.port_in(c.port), c.byte) << std::hex << c.port << " " << c.lines;
    EXPECT_EQ(sys.calls, Calls{"GetCommModemStatus"});  // one call per read
  }
}

TEST(ComPorts, OtherPortsReadAsNothingWithoutACall) {
  FakeWinSys sys;
  ComPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("COM3", error));
  sys.calls.clear();
  EXPECT_EQ(ports.port_in(0x3F8), 0xFF);
  ports.port_out(0x3F8, 0x41);
  // The value that raises RTS when written to 0x32 does nothing at 0x33, which is the status side
  // of that pair.
  ports.port_out(0x33, 0x25);
  EXPECT_TRUE(sys.calls.empty());
}

// Bit 0x02 decides at 0x3FC and 0x2FC, bit 0x20 at 0x32: there 0x05 clears RTS, 0x25 sets it, and
// 0x27 makes no call as the bit is still set. All three ports share one cached level.
TEST(ComPorts, WritesSetRtsOnlyWhenItChanges) {
  struct Case {
    uint16_t port;
    uint8_t value;
    const char* call;  // nullptr: no call
  };
  // RTS starts off (the port was left to handshaking); each row follows the previous one.
  const Case cases[] = {
      {0x3FC, 0x00, nullptr},  {0x3FC, 0x02, "SETRTS"},
      {0x3FC, 0x02, nullptr},  {0x3FC, 0x01, "CLRRTS"},  // the DTR bit is ignored: DTR stays off
      {0x2FC, 0x03, "SETRTS"}, {0x32, 0x05, "CLRRTS"},
      {0x32, 0x25, "SETRTS"},  {0x32, 0x27, nullptr},
  };
  FakeWinSys sys;
  ComPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("COM3", error));
  for (const Case& c : cases) {
    sys.calls.clear();
    ports.port_out(c.port, c.value);
    // The unary plus prints the byte as a number; a uint8_t would go out as a character.
    EXPECT_EQ(sys.calls, c.call ? Calls{c.call} : Calls{}) << std::hex << c.port << " " << +c.value;
  }
}

TEST(ComPorts, AFailedLineChangeIsTriedAgain) {
  FakeWinSys sys;
  ComPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("COM3", error));
  // This code also counts as a vanished device, so the failed write records a device error, which
  // the end of the test clears.
  sys.fail["SETRTS"] = ERROR_GEN_FAILURE;
  ports.port_out(0x3FC, 0x02);
  sys.fail.clear();
  sys.calls.clear();
  // The same value as before must reach the driver again, since the failed call left the cached
  // level off.
  ports.port_out(0x3FC, 0x02);
  EXPECT_EQ(sys.calls, Calls{"SETRTS"});
  ports_device_error_clear();
}

// A byte sent through the link costs exactly these calls: per bit one read
// for each clock level and one call where the data line changes.
TEST(ComPorts, ExactCallsOfOneByteOnEachProfile) {
  struct Case {
    size_t profile;  // the PORT_PROFILES row
    DWORD clock_line;
  };
  // Rows 1 and 2 take the clock from DSR, row 0 from carrier detect.
  for (const Case& c : {Case{1, MS_DSR_ON}, Case{2, MS_DSR_ON}, Case{0, MS_RLSD_ON}}) {
    FakeWinSys sys;
    // Without this the cached level would start off, and the leading CLRRTS expected below would
    // not be made.
    sys.settings.fRtsControl = RTS_CONTROL_ENABLE;  // RTS on, as the open keeps it
    FakeWinSysInstalled installed(sys);
    OpenedLink opened({"COM3", "", 100}, sys, PORT_PROFILES[c.profile]);
    ASSERT_TRUE(opened.installed) << opened.error;
    bool high = true;
    sys.inputs = [&] {
      // Flipped before it is returned, so the first read sees the clock low, the second high, and
      // so on.
      high = !high;
      return high ? c.clock_line : DWORD{0};
    };
    EXPECT_EQ(link_send_byte(0xA5), 0);  // 1 0 1 0 0 1 0 1, bit 0 first
    // Eight bits at two reads each make 16 status calls. The data line moves between the low and
    // the high read; the two zeros in the middle follow each other with no RTS call between them.
    const Calls expected = {
        "CLRRTS",  // before the first bit
        "GetCommModemStatus",
        "SETRTS",
        "GetCommModemStatus",  // 1
        "GetCommModemStatus",
        "CLRRTS",
        "GetCommModemStatus",  // 0
        "GetCommModemStatus",
        "SETRTS",
        "GetCommModemStatus",  // 1
        "GetCommModemStatus",
        "CLRRTS",
        "GetCommModemStatus",  // 0
        "GetCommModemStatus",
        "GetCommModemStatus",  // 0
        "GetCommModemStatus",
        "SETRTS",
        "GetCommModemStatus",  // 1
        "GetCommModemStatus",
        "CLRRTS",
        "GetCommModemStatus",  // 0
        "GetCommModemStatus",
        "SETRTS",
        "GetCommModemStatus",  // 1, the line rests at 1
    };
    Calls lines_only;
    for (const std::string& call : sys.calls) {
      // Raising and lowering the thread priority around an exchange is recorded too, but says
      // nothing about the lines.
      if (call.rfind("priority", 0) != 0) lines_only.push_back(call);
    }
    EXPECT_EQ(lines_only, expected) << "profile " << c.profile;
  }
}

TEST(ComPorts, ReceivedDataComesFromCtsOrRi) {
  struct Case {
    size_t profile;
    DWORD clock_line;
    DWORD data_line;
  };
  for (const Case& c : {Case{1, MS_DSR_ON, MS_CTS_ON}, Case{0, MS_RLSD_ON, MS_RING_ON}}) {
    FakeWinSys sys;
    FakeWinSysInstalled installed(sys);
    OpenedLink opened({"COM3", "", 100}, sys, PORT_PROFILES[c.profile]);
    ASSERT_TRUE(opened.installed) << opened.error;
    const uint8_t byte = 0x6C;
    int read = 0;
    sys.inputs = [&] {
      // Two reads belong to each bit, the even one with the clock low and the odd one high. Read 5
      // gives bit 2 with the clock high; in 0x6C that bit is 1, so both lines are reported. The
      // bit is taken before the counter moves on.
      const int bit = read / 2;
      const bool high = read++ % 2;
      return (high ? c.clock_line : DWORD{0}) | (((byte >> bit) & 1) ? c.data_line : DWORD{0});
    };
    EXPECT_EQ(link_receive_byte(), byte) << "profile " << c.profile;
    size_t status_reads = 0;
    for (const std::string& call : sys.calls) status_reads += call == "GetCommModemStatus";
    // Two reads for each of the eight bits, with no extra polling.
    EXPECT_EQ(status_reads, 16u);
    for (const std::string& call : sys.calls) {
      // Receiving must leave RTS alone, so any SETRTS or CLRRTS fails here.
      EXPECT_TRUE(call == "GetCommModemStatus" || call.rfind("priority", 0) == 0) << call;
    }
  }
}

TEST(ComPorts, OneLineErrorsAndNothingLeftOpen) {
  struct Case {
    const char* call;
    DWORD error;
    const char* message;
  };
  const Case cases[] = {
      {"open \\\\.\\COM3", ERROR_FILE_NOT_FOUND, "COM3: no such port (is the adapter plugged in?"},
      {"open \\\\.\\COM3", ERROR_ACCESS_DENIED, "COM3: port busy (another program has it open"},
      {"GetCommState", ERROR_INVALID_FUNCTION, "COM3: not a serial port"},
      {"GetCommModemStatus", ERROR_INVALID_PARAMETER,
       "COM3: not a serial port (it has no modem-control lines)"},
      {"SetCommState", ERROR_GEN_FAILURE, "COM3: "},
  };
  for (const Case& c : cases) {
    FakeWinSys sys;
    sys.fail[c.call] = c.error;
    // tty_backend_open() takes its Win32 layer from win_sys(), so the fake has to be installed and
    // not just passed in.
    FakeWinSysInstalled installed(sys);
    std::string error;
    EXPECT_FALSE(tty_backend_open({"COM3", "", 100}, error)) << c.call;
    // Only the start is compared, as the rest may be the system's own wording; the SetCommState
    // row pins no more than the port's name.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // Holds for failures after the handle was obtained too: those rows check that the error path
    // closes it.
    EXPECT_FALSE(sys.port_open) << c.call;
  }
}

TEST(ComPorts, APortThatVanishesIsReportedOnceAndReadsIdle) {
  FakeWinSys sys;
  ComPorts ports(sys);
  std::string error;
  ASSERT_TRUE(ports.open("COM3", error));
  // An error left by an earlier test would keep this one from being recorded, as the first message
  // stands.
  ports_device_error_clear();
  sys.fail["GetCommModemStatus"] = ERROR_DEVICE_REMOVED;
  // Idle differs by port: 0x3FE reads as 0x00, 0x33 as 0xFF.
  EXPECT_EQ(ports.port_in(0x3FE), 0x00);
  EXPECT_EQ(ports.port_in(0x33), 0xFF);
  EXPECT_EQ(ports_device_error().rfind("COM3: ", 0), 0u) << ports_device_error();
  ports_device_error_clear();
}

TEST(ComPorts, NamesOpenTheWayWindowsWantsThem) {
  const std::pair<const char*, const wchar_t*> cases[] = {
      {"COM3", L"\\\\.\\COM3"},
      {"com12", L"\\\\.\\COM12"},
      {"\\\\.\\COM10", L"\\\\.\\COM10"},
  };
  for (const auto& [device, path] : cases) EXPECT_EQ(com_port_path(device), path) << device;
}

TEST(ComLink, DefaultPortFollowsThePcType) {
  struct Case {
    size_t profile;
    const char* opened;  // nullptr: refused
  };
  // Row 0 has no COM port of its own, so attach() must refuse it and ask for a device.
  for (const Case& c : {Case{1, "COM1"}, Case{2, "COM2"}, Case{0, nullptr}}) {
    FakeWinSys sys;
    FakeWinSysInstalled installed(sys);
    std::string error;
    auto link = tty_backend_open({"", "", 100}, error);
    ASSERT_TRUE(link) << error;
    EXPECT_FALSE(sys.port_open);  // not before the PC type is settled
    const PortProfile& profile = PORT_PROFILES[c.profile];
    const bool attached = link->attach(profile.control_port, profile.status_port, error);
    if (c.opened) {
      EXPECT_TRUE(attached) << error;
      EXPECT_EQ(link->describe(), std::string("tty link on ") + c.opened);
    } else {
      EXPECT_FALSE(attached);
      EXPECT_EQ(error,
                "the PC-9801 type on the tty link needs --device=COMn (the COM port the "
                "monitor is on)");
    }
    // Destroying the link without finish() must still let the port go, through ComPort's
    // destructor.
    link.reset();
    EXPECT_FALSE(sys.port_open);
  }
}

TEST(ComLink, IoPortsAreRefusedInOneLine) {
  std::string error;
  // The name is still known on Windows, so the lookup yields a backend, and it is the open that
  // refuses.
  EXPECT_FALSE(link_backend_named("ioport")->open({"", "", 100}, error));
  EXPECT_EQ(error.rfind("--link=ioport is not available on Windows", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
