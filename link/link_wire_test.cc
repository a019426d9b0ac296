// SPDX-License-Identifier: GPL-2.0-or-later
// The link's own order of pin operations on a scripted port: when the data
// line changes against the monitor's clock, which status reading a received
// bit comes from, and that interrupts stay masked for a whole attempt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "ports/ports.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// A port layer that answers status reads from a script (then a fixed level)
// and records every operation in order: "o32=25", "i33", "D", "E".
struct ScriptedPorts {
  std::vector<uint8_t> readings;
  size_t next = 0;
  uint8_t after = 0x00;
  std::vector<std::string> events;

  PortOps ops() {
    PortOps o;
    o.context = this;
    o.port_out = [](void* c, uint16_t port, uint8_t value) {
      char text[16];
      std::snprintf(text, sizeof text, "o%x=%02x", port, value);
      static_cast<ScriptedPorts*>(c)->events.push_back(text);
    };
    o.port_in = [](void* c, uint16_t port) -> uint8_t {
      auto* self = static_cast<ScriptedPorts*>(c);
      char text[16];
      std::snprintf(text, sizeof text, "i%x", port);
      self->events.push_back(text);
      return self->next < self->readings.size() ? self->readings[self->next++] : self->after;
    };
    o.interrupts_disable = [](void* c) { static_cast<ScriptedPorts*>(c)->events.push_back("D"); };
    o.interrupts_enable = [](void* c) { static_cast<ScriptedPorts*>(c)->events.push_back("E"); };
    return o;
  }
};

struct Row {
  const char* what;
  size_t profile;  // the PORT_PROFILES row
};
constexpr Row ROWS[] = {{"PC-9801", 0}, {"COM1", 1}, {"COM2", 2}};

// A status reading with the given line levels, as the row's port shows them.
uint8_t reading(const PortProfile& p, bool clock, bool data) {
  const uint8_t lines = (clock ? p.clock_mask : 0) | (data ? p.data_in_mask : 0);
  return lines ^ p.level_invert;
}

std::string out(const PortProfile& p, bool high) {
  char text[16];
  std::snprintf(text, sizeof text, "o%x=%02x", p.control_port,
                high ? p.data_out_high : p.data_out_low);
  return text;
}

std::string in(const PortProfile& p) {
  char text[16];
  std::snprintf(text, sizeof text, "i%x", p.status_port);
  return text;
}

class LinkWire : public ::testing::Test {
 protected:
  void use(size_t row) {
    profile = PORT_PROFILES[row];
    link_set_profile(profile);
    ports = ScriptedPorts{};
    ASSERT_TRUE(ports_install(ports.ops()));
  }
  void TearDown() override {
    ports_uninstall();
    link_set_profile(PORT_PROFILES[1]);
  }

  PortProfile profile{};
  ScriptedPorts ports;
};

TEST_F(LinkWire, ASentBitChangesWhileTheClockIsLowAndHoldsUntilItRises) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.what);
    use(row.profile);
    for (int bit = 0; bit < 8; ++bit) {
      ports.readings.push_back(reading(profile, false, false));
      ports.readings.push_back(reading(profile, true, false));
    }
    EXPECT_EQ(link_send_byte(0xA5), 0);
    // Low before the first bit, each bit after a low clock, high at rest.
    std::vector<std::string> expected = {out(profile, false)};
    for (int bit = 0; bit < 8; ++bit) {
      expected.push_back(in(profile));
      expected.push_back(out(profile, (0xA5 >> bit) & 1));
      expected.push_back(in(profile));
    }
    expected.push_back(out(profile, true));
    EXPECT_EQ(ports.events, expected);
  }
}

TEST_F(LinkWire, ASendThatTimesOutStillLeavesTheLineHigh) {
  use(1);
  ports.after = reading(profile, true, false);  // the clock never falls
  EXPECT_EQ(link_send_byte(0x00), -1);
  ASSERT_EQ(ports.events.size(), 1 + LINK_POLL_LIMIT + 1);
  EXPECT_EQ(ports.events.front(), out(profile, false));
  EXPECT_EQ(ports.events.back(), out(profile, true));
}

TEST_F(LinkWire, AReceivedBitComesFromTheReadingThatShowedTheClockHigh) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.what);
    use(row.profile);
    // Each bit is valid only on the reading where the clock rises; the
    // next reading (clock still high) carries the opposite level.
    const uint8_t byte = 0x6B;
    for (int bit = 0; bit < 8; ++bit) {
      const bool value = (byte >> bit) & 1;
      ports.readings.push_back(reading(profile, false, !value));
      ports.readings.push_back(reading(profile, true, value));
      ports.readings.push_back(reading(profile, true, !value));
    }
    EXPECT_EQ(link_receive_byte(), byte);
    for (const std::string& event : ports.events) {
      EXPECT_EQ(event, in(profile)) << "receiving never touches the data line";
    }
  }
}

TEST_F(LinkWire, InterruptsAreMaskedForEachWholeAttemptAndUnmaskedOnEveryWayOut) {
  struct Case {
    const char* what;
    bool reply;           // link_exchange_reply, else link_exchange_ack
    bool monitor_clocks;  // false: the first byte cannot go out
  };
  const Case cases[] = {
      {"reply, nothing goes out", true, false},
      {"reply, nothing comes back", true, true},
      {"ack, nothing goes out", false, false},
      {"ack, nothing comes back", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use(1);
    if (c.monitor_clocks) {
      // A clock for the three request bytes, then silence with the clock high.
      for (int bit = 0; bit < 24; ++bit) {
        ports.readings.push_back(reading(profile, false, false));
        ports.readings.push_back(reading(profile, true, false));
      }
      ports.after = reading(profile, true, false);
    } else {
      ports.after = reading(profile, true, false);  // the clock never falls
    }
    const LinkPacket request = link_read_request(0x56, 2);
    int16_t reply[4] = {-1, -1, -1, -1};
    const int code = c.reply ? link_exchange_reply(request, 4, reply) : link_exchange_ack(request);
    EXPECT_EQ(code, c.monitor_clocks ? 3 : 1);
    ASSERT_GE(ports.events.size(), 3u);
    EXPECT_EQ(ports.events.front(), "D") << "masked before the first pin operation";
    EXPECT_EQ(ports.events.back(), "E") << "unmasked after the last one";
    int masks = 0;
    for (const std::string& event : ports.events) masks += event == "D" || event == "E";
    EXPECT_EQ(masks, 2) << "the byte routines neither mask nor unmask";
  }
}

// Writing the log takes time the monitor's clock does not wait for: nothing
// may go to it between the request's first bit and the reply's last.
TEST(LinkWireLog, NothingIsLoggedWhileAnAttemptRuns) {
  SimState state = sim_factory_default();
  state.faults.fail_exchanges = 2;  // failed attempts are logged too
  ScreenSession session(state);
  struct Watch {
    PortOps inner;
    ScreenSession* session;
    size_t log_at_mask = 0;
    std::vector<std::string> grown;  // the log's growth inside an attempt
  } watch{session.monitor().port_ops(), &session, 0, {}};
  PortOps ops = watch.inner;
  ops.context = &watch;
  ops.port_out = [](void* c, uint16_t port, uint8_t value) {
    auto* w = static_cast<Watch*>(c);
    w->inner.port_out(w->inner.context, port, value);
  };
  ops.port_in = [](void* c, uint16_t port) {
    auto* w = static_cast<Watch*>(c);
    return w->inner.port_in(w->inner.context, port);
  };
  ops.interrupts_disable = [](void* c) {
    auto* w = static_cast<Watch*>(c);
    w->log_at_mask = w->session->trace().size();
  };
  ops.interrupts_enable = [](void* c) {
    auto* w = static_cast<Watch*>(c);
    const std::string log = w->session->trace();
    if (log.size() != w->log_at_mask) w->grown.push_back(log.substr(w->log_at_mask));
  };
  ASSERT_TRUE(ports_install(ops));
  session.run("", [] {
    uint16_t value = 0;
    EXPECT_EQ(monitor_read(0x56, 2, value), 0);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(monitor_write(0x10, 0x06, 0x80), 0);
  });
  EXPECT_EQ(watch.grown, std::vector<std::string>{});
  // The log still tells each attempt's request before its answer.
  const auto lines = trace_lines(session.trace(), "");
  const std::vector<std::string> expected = {
      "> 56 02 58", "< 06 00 0c 13",     "> 56 02 58",        "< 06 00 0c 13",
      "> 56 02 58", "< 06 00 0c 12",     "R 56 02 000c ok 3", "> 10 06 00 80 96",
      "< 06",       "W 10 06 0080 ok 1",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
