// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_clocked_monitor.h"

#include <gtest/gtest.h>

#include "link/link.h"
#include "ports/ports.h"

namespace {

constexpr uint64_t HALF_PERIOD_10KHZ_NS = 50'000;

// A PC on COM1 that takes read_ns for each reading of the lines, in front of
// a monitor clocked in time: the link's own routines drive it.
struct TimedPc {
  SimMonitor monitor;
  SimClockedMonitor clocked{monitor, HALF_PERIOD_10KHZ_NS};
  uint64_t read_ns;
  uint64_t now_ns = 0;

  explicit TimedPc(uint64_t read_ns) : read_ns(read_ns) {
    PortOps ops;
    ops.context = this;
    ops.port_out = [](void* c, uint16_t, uint8_t value) {
      auto* pc = static_cast<TimedPc*>(c);
      pc->clocked.set_pc_data(pc->now_ns, (value & 0x02) != 0);
    };
    ops.port_in = [](void* c, uint16_t) -> uint8_t {
      auto* pc = static_cast<TimedPc*>(c);
      pc->now_ns += pc->read_ns;
      pc->clocked.advance_to(pc->now_ns);
      return (pc->clocked.clock_line() ? 0x20 : 0) | (pc->clocked.data_line() ? 0x10 : 0);
    };
    ops.interrupts_disable = [](void*) {};
    ops.interrupts_enable = [](void*) {};
    ports_install(ops);
    link_set_profile(PORT_PROFILES[1]);
    link_set_unattended_retries(0);
  }
  ~TimedPc() {
    link_set_unattended_retries(-1);
    ports_uninstall();
  }
};

struct FollowCase {
  uint64_t read_ns;
  bool answers;
};

// The monitor keeps its own pace: a PC follows it only while it sees every
// clock level. The shortest is the high level after a reply byte's last bit,
// one step of the clock generator: a quarter period.
const FollowCase FOLLOW_CASES[] = {
    {1'000, true}, {10'000, true}, {24'000, true}, {30'000, false}, {60'000, false},
};

}  // namespace

TEST(SimClockedMonitor, AnswersThePcThatReadsFasterThanItsClock) {
  for (const FollowCase& c : FOLLOW_CASES) {
    TimedPc pc(c.read_ns);
    uint16_t value = 0;
    const bool ok = monitor_read(0x56, 2, value) == 0;
    EXPECT_EQ(ok, c.answers) << "a reading every " << c.read_ns << " ns";
    if (c.answers) {
      EXPECT_EQ(value, 12) << "a reading every " << c.read_ns << " ns";
    }
  }
}

TEST(SimClockedMonitor, TakesItsClockPeriodPerBit) {
  TimedPc pc(1'000);
  uint16_t value = 0;
  ASSERT_EQ(monitor_read(0x56, 2, value), 0);
  // The chassis check: 3 bytes out, 4 back, 56 bits of one period each (the
  // last ends as its clock rises), plus the monitor's wait of one period
  // before it answers.
  const uint64_t period_ns = 2 * HALF_PERIOD_10KHZ_NS;
  EXPECT_GE(pc.now_ns, 55 * period_ns);
  EXPECT_LE(pc.now_ns, 58 * period_ns);
  EXPECT_EQ(pc.monitor.attempts_seen(), 1u);
}

TEST(SimClockedMonitor, StaysStillWhileTimeDoesNot) {
  SimMonitor monitor;
  SimClockedMonitor clocked(monitor, HALF_PERIOD_10KHZ_NS);
  clocked.set_pc_data(1'000, false);  // a request begins
  clocked.advance_to(30'000);
  ASSERT_FALSE(clocked.clock_line());
  // Asking again at the same time, or earlier, changes nothing.
  for (int i = 0; i < 100; ++i) clocked.advance_to(30'000);
  clocked.advance_to(10'000);
  EXPECT_FALSE(clocked.clock_line());
  EXPECT_EQ(clocked.next_step_ns(), 50'000u);
  clocked.advance_to(75'000);
  EXPECT_TRUE(clocked.clock_line());
}
