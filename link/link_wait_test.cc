// SPDX-License-Identifier: GPL-2.0-or-later
// The wall-clock bound on a wait for one clock level, as hardware links set it.
#include <gtest/gtest.h>

#include "link/link.h"
#include "ports/port_wait.h"
#include "ports/ports.h"
#include "tests/support/fake_sys.h"

namespace {

// A port layer whose monitor never clocks (DSR stays low).
struct SilentPorts {
  uint64_t reads = 0;
  PortOps ops() {
    PortOps o;
    o.context = this;
    o.port_out = [](void*, uint16_t, uint8_t) {};
    o.port_in = [](void* c, uint16_t) -> uint8_t {
      ++static_cast<SilentPorts*>(c)->reads;
      return 0x00;
    };
    o.interrupts_disable = [](void*) {};
    o.interrupts_enable = [](void*) {};
    return o;
  }
};

class LinkWait : public ::testing::Test {
 protected:
  void SetUp() override {
    sys_install(&sys);
    link_set_profile(PORT_PROFILES[1]);
    ASSERT_TRUE(ports_install(silent.ops()));
  }
  void TearDown() override {
    ports_uninstall();
    port_wait_limit_set(0);
    sys_install(nullptr);
  }

 public:
  FakeSys sys;
  SilentPorts silent;
};

TEST_F(LinkWait, WithoutABoundAWaitCountsPollsOnlyAndNeverLooksAtTheClock) {
  port_wait_limit_set(0);
  EXPECT_EQ(link_receive_byte(), -1);  // waits for clock 0 first: seen at once
  silent.reads = 0;
  EXPECT_EQ(link_send_byte(0x55), -1);  // clock 0 seen, then clock 1 never comes
  EXPECT_EQ(silent.reads, 1 + LINK_POLL_LIMIT);
  EXPECT_EQ(sys.looks, 0u);
}

TEST_F(LinkWait, TheBoundEndsAWaitEarlyOnASlowPort) {
  // Each poll takes 1 ms, as on a slow USB adapter; the bound is 100 ms.
  port_wait_limit_set(100'000);
  sys.step_per_look_us = 0;
  silent.reads = 0;
  PortOps slow = silent.ops();
  slow.context = this;
  slow.port_in = [](void* c, uint16_t) -> uint8_t {
    auto* self = static_cast<LinkWait*>(c);
    ++self->silent.reads;
    self->sys.clock_us += 1000;
    return 0x00;
  };
  ASSERT_TRUE(ports_install(slow));
  EXPECT_EQ(link_send_byte(0x55), -1);
  // One poll for clock 0, then the wait for 1 ends at the first look past 100 ms.
  EXPECT_EQ(silent.reads, 1 + 112u);
}

TEST_F(LinkWait, ThePollLimitStillHoldsOnAFastPort) {
  port_wait_limit_set(100'000);  // a clock that never moves: only the polls end it
  silent.reads = 0;
  EXPECT_EQ(link_send_byte(0x55), -1);
  EXPECT_EQ(silent.reads, 1 + LINK_POLL_LIMIT);
  EXPECT_EQ(sys.looks, 2 + LINK_POLL_LIMIT / PORT_WAIT_CHECK_EVERY);
}

}  // namespace
