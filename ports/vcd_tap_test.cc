// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/vcd_tap.h"

#include <gtest/gtest.h>

#include <sstream>

#include "link/link.h"
#include "ports/tty_ports.h"
#include "tests/support/fake_sys.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_directory.h"

namespace {

// On a hardware link each change is stamped with the microseconds since the
// start at the status read that saw it: here every read takes 3 us.
TEST(VcdTap, OnAHardwareLinkStampsEachChangeAtTheReadThatSawIt) {
  ScreenSession session;
  FakeSys sys;
  sys.record = false;
  sys.step_per_read_us = 3;
  FakeSysInstalled installed(sys);
  std::string error;
  auto link = tty_backend_open({"/dev/ttyUSB0", "", 100}, error);
  ASSERT_TRUE(link) << error;
  fake_cable_tty(sys, session.monitor(), link_profile());
  TempDirectory directory;
  VcdTap tap;
  ASSERT_TRUE(tap.open(directory.path() + "/lines.vcd", link->port_ops(),
                       {link_decode_write, link_decode_read}, error))
      << error;
  ASSERT_TRUE(ports_install(tap.port_ops()));
  uint16_t value = 0;
  EXPECT_EQ(monitor_read(0x56, 2, value), 0);
  EXPECT_EQ(value, 12);
  tap.close();
  ports_uninstall();

  std::istringstream lines(directory.read("lines.vcd"));
  std::string line;
  std::getline(lines, line);
  EXPECT_NE(line.find("stamped by the clock"), std::string::npos) << line;
  long long last = -1;
  int rising = 0, level = -1;
  while (std::getline(lines, line)) {
    if (line[0] == '#') {
      const long long t = std::stoll(line.substr(1));
      EXPECT_GT(t, last) << "stamps only grow";
      last = t;
    } else if (line.size() == 2 && line[1] == '"') {
      EXPECT_EQ(last % 3, 0) << "a clock change at a read's time";
      if (level == 0 && line[0] == '1') ++rising;
      level = line[0] - '0';
    }
  }
  EXPECT_EQ(rising, 56);
  // A read of 3 us each, and the exchange's 112 clock levels read at least once
  // (the last stamp marks the end, a microsecond on).
  EXPECT_GE(last, 3 * 112);
}

}  // namespace
