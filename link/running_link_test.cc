// SPDX-License-Identifier: GPL-2.0-or-later
// The running link's lifetime: what it installs ends with it, an inner link
// puts the outer one back, and a write's observer hears of every write
// before it goes out and once it is over, whichever way it went.
#include "link/running_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/commands.h"
#include "link/link.h"
#include "ports/port_wait.h"
#include "sim/sim_monitor.h"

namespace {

TEST(RunningLink, AnInnerLinkPutsTheOuterOneBackWithAllItHeld) {
  SimMonitor monitor(sim_factory_default());
  Link& outer = link_current();
  ASSERT_TRUE(ports_install(monitor.port_ops()));
  link_set_unattended_retries(3);
  ports_device_failed("ttyUSB0: gone");
  {
    Link inner;
    EXPECT_EQ(&link_current(), &inner);
    // A fresh link holds nothing of the one around it.
    EXPECT_FALSE(ports_complete(ports_installed()));
    EXPECT_EQ(ports_device_error(), "");
    EXPECT_EQ(inner.unattended_rounds, -1);
    link_set_profile(PORT_PROFILES[0]);
    link_set_poll_limit(40);
  }
  EXPECT_EQ(&link_current(), &outer);
  EXPECT_TRUE(ports_complete(ports_installed()));
  EXPECT_EQ(ports_device_error(), "ttyUSB0: gone");
  EXPECT_EQ(outer.unattended_rounds, 3);
  EXPECT_EQ(link_profile().name, PORT_PROFILES[1].name);
  EXPECT_EQ(outer.poll_limit, LINK_POLL_LIMIT);
}

// The wall-clock bound on the waits is the link's: a hardware backend sets
// it on the link it opens, and neither an inner link nor the end of one
// touches the bound of the link around it.
TEST(RunningLink, TheWaitBoundBelongsToTheLinkThatSetIt) {
  port_wait_limit_set(100'000);
  {
    Link inner;
    EXPECT_EQ(port_wait_limit_us(), 0u);
    {
      PortWaitBound bound(7);
      EXPECT_EQ(port_wait_limit_us(), 7'000u);
    }
    EXPECT_EQ(port_wait_limit_us(), 0u);
    port_wait_limit_set(5'000);
  }
  EXPECT_EQ(port_wait_limit_us(), 100'000u);
}

TEST(RunningLink, AFinishedLinkHasNothingInstalled) {
  Link link;
  SimMonitor monitor(sim_factory_default());
  ASSERT_TRUE(ports_install(monitor.port_ops()));
  std::vector<std::string> errors;
  EXPECT_TRUE(link.finish(errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(ports_complete(ports_installed()));
  uint16_t value = 0;
  link_set_unattended_retries(0);
  EXPECT_EQ(monitor_read(DAC_READ, 0, value), 1);
}

class Journal : public LinkWriteObserver {
 public:
  void before_write(uint16_t command, uint16_t parameter, uint16_t value) override {
    lines.push_back("before " + text(command, parameter, value));
  }
  void after_write(uint16_t command, uint16_t parameter, uint16_t value, bool done) override {
    lines.push_back((done ? "done " : "given up ") + text(command, parameter, value));
  }
  std::vector<std::string> lines;

 private:
  static std::string text(uint16_t command, uint16_t parameter, uint16_t value) {
    return std::to_string(command) + " " + std::to_string(parameter) + " " + std::to_string(value);
  }
};

TEST(RunningLink, TheWriteObserverHearsOfEachWriteBeforeAndAfter) {
  struct Case {
    const char* what;
    bool answering;
    bool as_list;
    std::vector<std::string> lines;
  };
  const std::string a = std::to_string(DAC_WRITE) + " 3 200";
  const std::string b = std::to_string(DAC_WRITE) + " 4 100";
  const Case cases[] = {
      {"one by one", true, false, {"before " + a, "done " + a, "before " + b, "done " + b}},
      {"as a list", true, true, {"before " + a, "done " + a, "before " + b, "done " + b}},
      {"a silent monitor", false, false, {"before " + a, "given up " + a}},
      {"a list to a silent monitor", false, true, {"before " + a, "given up " + a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Link link;
    SimMonitor monitor(sim_factory_default());
    if (c.answering) {
      ASSERT_TRUE(ports_install(monitor.port_ops()));
    }
    link_set_unattended_retries(0);
    link_set_poll_limit(200);
    Journal journal;
    link.write_observer = &journal;
    if (c.as_list) {
      std::vector<MonitorCall> calls = {{true, DAC_WRITE, 3, 200}, {true, DAC_WRITE, 4, 100}};
      monitor_calls(calls, [](size_t) { return true; });
    } else if (monitor_write(DAC_WRITE, 3, 200) == 0) {
      monitor_write(DAC_WRITE, 4, 100);
    }
    EXPECT_EQ(journal.lines, c.lines);
  }
}

}  // namespace
