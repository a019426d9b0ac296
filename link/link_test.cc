// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/link.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_console.h"

namespace {

// Gives two lower-case digits a byte with single spaces between, the form the link log uses, so a
// packet's bytes can be compared directly with the text of a "> " line.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char b[4];
  for (uint8_t byte : bytes) {
    std::snprintf(b, sizeof b, "%02x", byte);
    text += (text.empty() ? "" : " ") + std::string(b);
  }
  return text;
}

// Takes only the first length bytes: the array is always six long, and a shorter packet would
// otherwise compare with its unused tail.
std::vector<uint8_t> bytes_of(const LinkPacket& packet) {
  return {packet.bytes.begin(), packet.bytes.begin() + packet.length};
}

// The first fail_exchanges exchanges go wrong and the next one is answered properly, so a count of
// 10 uses up exactly one round of attempts. An unresponsive monitor never clocks, so not even the
// request's first byte goes out.
SimState with_faults(uint32_t fail_exchanges, bool unresponsive = false) {
  SimState s = sim_factory_default();
  s.faults.fail_exchanges = fail_exchanges;
  s.faults.unresponsive = unresponsive;
  return s;
}

}  // namespace

// One table serves both the packet builders and the full calls; value has no effect in a read
// case.
struct PacketCase {
  const char* what;
  bool write;
  uint16_t command, parameter, value;
  std::vector<uint8_t> bytes;
};

// The checksum keeps only the low byte of the sum: 0x7F + 0xFF + 0xFF is 0x27D, sent as 0x7D.
// One-byte write commands from 0x80 up go out as the command twice, without parameter or value.
// 0x7F and 0x8001 lie just outside that range on either side: 0x8001 has a high byte of 0x80 but
// still gets the long form, with two command bytes.
const PacketCase PACKET_CASES[] = {
    {"read 0x56/2", false, 0x56, 2, 0, {0x56, 0x02, 0x58}},
    {"write 0x10/0x12 0x00FF", true, 0x10, 0x12, 0x00FF, {0x10, 0x12, 0x00, 0xFF, 0x21}},
    {"write 0x80: command twice", true, 0x80, 0x12, 0x3456, {0x80, 0x80}},
    {"write 0xFF: command twice", true, 0xFF, 0, 0, {0xFF, 0xFF}},
    {"write 0x9A ignores a big parameter and value", true, 0x9A, 0x1234, 0xFFFF, {0x9A, 0x9A}},
    {"write 0x7F: five bytes", true, 0x7F, 1, 0x0203, {0x7F, 0x01, 0x02, 0x03, 0x85}},
    {"read 0x0150: two command bytes", false, 0x0150, 3, 0, {0x01, 0x50, 0x03, 0x54}},
    {"read 0x7FFF", false, 0x7FFF, 0xFF, 0, {0x7F, 0xFF, 0xFF, 0x7D}},
    {"write 0x8001: six bytes", true, 0x8001, 2, 0x0304, {0x80, 0x01, 0x02, 0x03, 0x04, 0x8A}},
    {"read with parameter 0x1FF sends 0xFF", false, 0x51, 0x1FF, 0, {0x51, 0xFF, 0x50}},
    {"write with parameter 0x123 sends 0x23",
     true,
     0x12,
     0x123,
     0xAB,
     {0x12, 0x23, 0x00, 0xAB, 0xE0}},
};

TEST(LinkPacket, BuildsEveryWireFormat) {
  for (const PacketCase& c : PACKET_CASES) {
    SCOPED_TRACE(c.what);
    const LinkPacket packet = c.write ? link_write_request(c.command, c.parameter, c.value)
                                      : link_read_request(c.command, c.parameter);
    EXPECT_EQ(hex(bytes_of(packet)), hex(c.bytes));
  }
}

// Each case has its own session, so the log holds that call alone. A single "> " line together
// with result 0 means the simulated monitor accepted the format at the first attempt.
TEST(LinkPacket, EveryFormatGoesOverTheWireAndIsAnswered) {
  for (const PacketCase& c : PACKET_CASES) {
    SCOPED_TRACE(c.what);
    ScreenSession session;
    int16_t result = -1;
    session.run("", [&] {
      uint16_t value = 0;
      result = c.write ? monitor_write(c.command, c.parameter, c.value)
                       : monitor_read(c.command, c.parameter, value);
    });
    EXPECT_EQ(result, 0);
    const auto sent = trace_lines(session.trace(), "> ");
    ASSERT_EQ(sent.size(), 1u) << session.trace();
    EXPECT_EQ(sent[0], "> " + hex(c.bytes));
  }
}

// The value comes high byte first after the ack, and the checksum covers the ack too: 0x06 + 0x01
// + 0x2C = 0x33.
TEST(LinkRead, TakesTheValueFromACheckedReply) {
  SimState s = sim_factory_default();
  s.dacs[0x0A] = 0x12C;
  ScreenSession session(s);
  uint16_t value = 0;
  session.run("", [&] { EXPECT_EQ(monitor_read(0x50, 0x0A, value), 0); });
  EXPECT_EQ(value, 0x012C);
  EXPECT_EQ(trace_lines(session.trace(), "< "), std::vector<std::string>{"< 06 01 2c 33"});
}

// The spoiled reply differs only in its last byte, 0x34 for 0x33. Both replies are logged, and the
// summary counts the failed attempt, hence "ok 2".
TEST(LinkRead, AReplyWithAWrongChecksumFailsTheAttempt) {
  SimState s = with_faults(1);
  s.dacs[0x0A] = 0x12C;
  ScreenSession session(s);
  uint16_t value = 0;
  session.run("", [&] { monitor_read(0x50, 0x0A, value); });
  EXPECT_EQ(value, 0x012C);
  EXPECT_EQ(trace_lines(session.trace(), "< "),
            (std::vector<std::string>{"< 06 01 2c 34", "< 06 01 2c 33"}));
  EXPECT_EQ(trace_lines(session.trace(), "R "), std::vector<std::string>{"R 50 0a 012c ok 2"});
}

// 0x05 + 0x01 + 0x2C = 0x32, so the sum is right although the first byte is not LINK_ACK. A read
// judges the checksum alone, and "ok 1" shows that no retry took place.
TEST(LinkRead, AReplyNotStartingWithAckIsAcceptedWhenItsChecksumHolds) {
  ScreenSession session;
  session.monitor().queue_reply({0x05, 0x01, 0x2C, 0x32});
  uint16_t value = 0;
  session.run("", [&] { EXPECT_EQ(monitor_read(0x50, 0x0A, value), 0); });
  EXPECT_EQ(value, 0x012C);
  EXPECT_EQ(trace_lines(session.trace(), "R "), std::vector<std::string>{"R 50 0a 012c ok 1"});
}

struct ExchangeCase {
  const char* what;
  std::vector<uint8_t> reply;  // what the monitor answers; empty: nothing
  bool unresponsive;
  int reply_code;           // link_exchange_reply with a count of 4
  int ack_code;             // link_exchange_ack; -1: any failure other than 1 and 3
  const char* reply_trace;  // the "< " line of link_exchange_reply
};

// With a reply cut short the first byte decides the code: 0x06 gives 2, while 0x15 gives 3, the
// same as no byte at all. In the log "--" stands for a byte that did not come.
const ExchangeCase EXCHANGE_CASES[] = {
    {"a full reply", {0x06, 0x00, 0x0C, 0x12}, false, 0, 0, "< 06 00 0c 12"},
    {"ack alone, then nothing", {0x06}, false, 2, 0, "< 06 -- -- --"},
    {"nothing at all", {}, false, 3, 3, "< -- -- -- --"},
    {"a refusal, then nothing", {0x15}, false, 3, -1, "< 15 -- -- --"},
    {"a monitor that never clocks", {}, true, 1, 1, nullptr},
};

TEST(LinkExchange, CodesTellWhereTheExchangeStopped) {
  const LinkPacket request = link_read_request(0x56, 2);
  for (const ExchangeCase& c : EXCHANGE_CASES) {
    SCOPED_TRACE(c.what);
    ScreenSession session(with_faults(0, c.unresponsive));
    // -1 can't be a received byte, so it marks the entries past the end of a short reply.
    int16_t reply[4] = {-1, -1, -1, -1};
    int reply_code = -9, ack_code = -9;
    session.run("", [&] {
      if (!c.unresponsive) session.monitor().queue_reply(c.reply);
      reply_code = link_exchange_reply(request, 4, reply);
      // The first exchange used up its queued reply, so the second needs its own.
      if (!c.unresponsive) session.monitor().queue_reply(c.reply);
      ack_code = link_exchange_ack(request);
    });
    EXPECT_EQ(reply_code, c.reply_code);
    for (size_t i = 0; i < 4 && c.reply_code != 1; ++i) {
      EXPECT_EQ(reply[i], i < c.reply.size() ? c.reply[i] : -1) << "entry " << i;
    }
    if (c.ack_code >= 0) {
      EXPECT_EQ(ack_code, c.ack_code);
    } else {
      EXPECT_NE(ack_code, 0);
      EXPECT_NE(ack_code, 1);
      EXPECT_NE(ack_code, 3);
    }
    const auto received = trace_lines(session.trace(), "< ");
    // The reply exchange ran first, so its line is the first one. When the request can't go out
    // there is no "< " line, only one "> timeout" for each of the two exchanges.
    if (c.reply_trace) {
      ASSERT_FALSE(received.empty());
      EXPECT_EQ(received[0], c.reply_trace);
    } else {
      EXPECT_TRUE(received.empty());
      EXPECT_EQ(trace_lines(session.trace(), "> timeout").size(), 2u);
    }
  }
}

struct RetryCase {
  const char* what;
  bool write;
  uint32_t fail_exchanges;
  bool unresponsive;
  const char* keys;  // pressed at the retry prompt
  int16_t result;
  int bells;
  const char* summary;
};

// Attempts count on across the prompts: with 25 failures the bell rings after 10 and 20, attempts
// 21 to 25 fail and 26 succeeds. In the last row x is ignored, CR buys attempts 11 to 20, and c
// then gives up.
const RetryCase RETRY_CASES[] = {
    {"ten failures, CR gives ten more", false, 10, false, "\r", 0, 1, "R 56 02 000c ok 11"},
    {"line feed retries too", false, 10, false, "\n", 0, 1, "R 56 02 000c ok 11"},
    {"other keys do nothing", false, 10, false, "xq 5\r", 0, 1, "R 56 02 000c ok 11"},
    {"twenty-five failures ring twice", false, 25, false, "\r\r", 0, 2, "R 56 02 000c ok 26"},
    {"c gives up with 0xFFFF", false, 10, false, "c", 1, 1, "R 56 02 ffff gave-up 10"},
    {"C after a second round", false, 40, false, "\rC", 1, 2, "R 56 02 ffff gave-up 20"},
    {"a silent monitor rings after ten timeouts", false, 0, true, "c", 1, 1,
     "R 56 02 ffff gave-up 10"},
    {"a write refused ten times", true, 10, false, "\r", 0, 1, "W 10 06 0080 ok 11"},
    {"a write given up", true, 20, false, "x\rc", 1, 2, "W 10 06 0080 gave-up 20"},
};

TEST(LinkRetry, TenAttemptsABellAndTheTechniciansChoice) {
  for (const RetryCase& c : RETRY_CASES) {
    SCOPED_TRACE(c.what);
    ScreenSession session(with_faults(c.fail_exchanges, c.unresponsive));
    int16_t result = -1;
    // Neither 12 nor 0xFFFF, so both success and giving up must overwrite it.
    uint16_t value = 0x1234;
    const bool returned = session.run(c.keys, [&] {
      result = c.write ? monitor_write(0x10, 0x06, 0x0080) : monitor_read(0x56, 2, value);
    });
    ASSERT_TRUE(returned) << "asked for more keys than the script holds";
    EXPECT_EQ(result, c.result);
    if (!c.write) {
      EXPECT_EQ(value, c.result == 0 ? 12 : 0xFFFF);
    }
    EXPECT_EQ(session.console().unread(), 0u) << "every key is read";
    EXPECT_EQ(session.screen(), std::string(c.bells, '\a')) << "the bell alone, nothing echoed";

    // Exactly ten attempts before each bell.
    const std::string trace = session.trace();
    // A request that timed out is logged as "> timeout", so counting lines that start with ">"
    // covers the silent monitor as well. The count is never reset, so two bells give 10 and 20.
    int attempts = 0;
    std::vector<int> before_bell;
    for (const std::string& line : trace_lines(trace, "")) {
      if (line.rfind(">", 0) == 0) ++attempts;
      if (line == "bell") before_bell.push_back(attempts);
    }
    std::vector<int> expected_bells;
    for (int b = 1; b <= c.bells; ++b) expected_bells.push_back(10 * b);
    EXPECT_EQ(before_bell, expected_bells) << trace;
    // One summary line a call, however many rounds it took.
    EXPECT_EQ(trace_lines(trace, c.write ? "W " : "R "), std::vector<std::string>{c.summary});
  }
}

// A console that notes what the screen had shown each time a key was taken.
struct WatchedConsole : ScriptConsole {
  using ScriptConsole::ScriptConsole;
  // The screen is noted before the key is handed over; a bell rung only afterwards would be
  // missing from the entry.
  int getch() override {
    shown_at_read.push_back(output());
    return ScriptConsole::getch();
  }
  std::vector<std::string> shown_at_read;
};

TEST(LinkRetry, TheBellIsOnTheScreenBeforeAKeyTypedAheadIsTaken) {
  ScreenSession session(with_faults(10));
  WatchedConsole console("\r");
  console_install(&console);
  uint16_t value = 0;
  EXPECT_EQ(monitor_read(0x56, 2, value), 0);
  // The watched console is destroyed before the session, so the session's own must be back in
  // place by then.
  console_install(&session.console());
  EXPECT_EQ(console.shown_at_read, std::vector<std::string>{"\a"});
}

// All ten attempts fail and c ends the call. Writing before + 1 makes sure that a refused attempt
// which still took effect would show.
TEST(LinkRetry, AGivenUpWriteIsNotApplied) {
  ScreenSession session(with_faults(10));
  const uint16_t before = session.monitor().state().dacs[0x06];
  session.run("c", [&] { EXPECT_EQ(monitor_write(0x10, 0x06, before + 1), 1); });
  EXPECT_EQ(session.monitor().state().dacs[0x06], before);
}
