// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/fake_serial.h"

namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const std::vector<uint8_t> HELLO_REPLY =
    bridge_frame(0x81, std::vector<uint8_t>{1, 1, 0, 3, 255, 16});
const std::vector<uint8_t> SETTINGS_REPLY =
    bridge_frame(0x82, std::vector<uint8_t>{0xA0, 0x86, 1, 0});

TEST(BridgeProtocol, CrcHasTheCheckValueOfCcittFalse) {
  EXPECT_EQ(bridge_crc_of(bytes_of("123456789")), 0x29B1);
  EXPECT_EQ(bridge_crc_of({}), 0xFFFF);
}

TEST(BridgeProtocol, FrameCarriesTypeLengthPayloadAndCrcHighFirst) {
  const std::vector<uint8_t> frame = bridge_frame(BRIDGE_HELLO, {});
  const uint16_t crc = bridge_crc_of(std::vector<uint8_t>{0x01, 0x00});
  EXPECT_EQ(frame, (std::vector<uint8_t>{0xA5, 0x01, 0x00, static_cast<uint8_t>(crc >> 8),
                                         static_cast<uint8_t>(crc)}));
}

// Whatever comes around and between frames, the receiver hands over the good
// frames whole and in order.
TEST(BridgeProtocol, ReceiverFindsFramesAmongWhatTheLineDelivers) {
  std::vector<uint8_t> bad_crc = SETTINGS_REPLY;
  bad_crc.back() ^= 1;
  // A sync byte whose length would swallow the next frame: the hunt resumes after it.
  const std::vector<uint8_t> false_start = {0xA5, 0x83, 0x10};
  struct Case {
    const char* name;
    std::vector<uint8_t> line;
  };
  const Case cases[] = {
      {"clean", joined({HELLO_REPLY, SETTINGS_REPLY})},
      {"garbage around", joined({{0x00, 0xFF, 0x13}, HELLO_REPLY, {0x5A, 0xA5}, SETTINGS_REPLY})},
      {"bad crc between", joined({HELLO_REPLY, bad_crc, SETTINGS_REPLY})},
      {"false start", joined({false_start, HELLO_REPLY, SETTINGS_REPLY})},
  };
  for (const Case& c : cases) {
    // The same bytes in one read, and one byte per read.
    for (size_t piece : {c.line.size(), size_t{1}}) {
      SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(piece));
      FakeSerial serial;
      for (size_t i = 0; i < c.line.size(); i += piece) {
        serial.arrive(serial.clock_us + i,
                      std::vector<uint8_t>(c.line.begin() + i,
                                           c.line.begin() + std::min(c.line.size(), i + piece)));
      }
      BridgeReceiver receiver(serial);
      auto first = receiver.next(serial.clock_us + 1'000'000);
      auto second = receiver.next(serial.clock_us + 1'000'000);
      ASSERT_TRUE(first && second);
      EXPECT_EQ(first->type, 0x81);
      EXPECT_EQ(first->payload, (std::vector<uint8_t>{1, 1, 0, 3, 255, 16}));
      EXPECT_EQ(second->type, 0x82);
      EXPECT_EQ(second->payload.size(), 4u);
      EXPECT_FALSE(receiver.next(serial.clock_us + 1000));
    }
  }
}

// A frame not whole 20 ms after its first byte is given up, even when the
// rest comes later: those bytes are hunted past, and the BOOT frame of the
// board that reset in between is found.
TEST(BridgeProtocol, HalfFrameIsDroppedAfterTheGap) {
  FakeSerial serial;
  const uint64_t t0 = serial.clock_us;
  serial.arrive(t0, std::vector<uint8_t>(HELLO_REPLY.begin(), HELLO_REPLY.begin() + 4));
  serial.arrive(t0 + BRIDGE_FRAME_GAP_US + 5000,
                joined({std::vector<uint8_t>(HELLO_REPLY.begin() + 4, HELLO_REPLY.end()),
                        bridge_frame(BRIDGE_BOOT, std::vector<uint8_t>{1, 1, 0, 3, 255, 16})}));
  BridgeReceiver receiver(serial);
  auto frame = receiver.next(t0 + 1'000'000);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, BRIDGE_BOOT);
  EXPECT_EQ(receiver.skipped(), HELLO_REPLY.size());
}

TEST(BridgeProtocol, NothingBeforeTheDeadlineIsATimeOutAtTheDeadline) {
  FakeSerial serial;
  const uint64_t t0 = serial.clock_us;
  serial.arrive(t0 + 300'000, HELLO_REPLY);
  BridgeReceiver receiver(serial);
  EXPECT_FALSE(receiver.next(t0 + 200'000));
  EXPECT_FALSE(receiver.failed());
  EXPECT_EQ(serial.clock_us, t0 + 200'000);
  // What came late is still there for the next wait.
  EXPECT_TRUE(receiver.next(t0 + 400'000));
}

// Before a request the host takes what came unasked (a late reply, a BOOT)
// without waiting: a deadline already past still reads what is there.
TEST(BridgeProtocol, APastDeadlineTakesWhatHasComeWithoutWaiting) {
  FakeSerial serial;
  const uint64_t t0 = serial.clock_us;
  serial.arrive(t0, HELLO_REPLY);
  serial.arrive(t0 + 1000, SETTINGS_REPLY);
  BridgeReceiver receiver(serial);
  auto frame = receiver.next(t0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, 0x81);
  EXPECT_FALSE(receiver.next(t0));
  EXPECT_EQ(serial.clock_us, t0) << "no wait";
}

// A line that never stops delivering (a board babbling, a device at another
// speed): each read finds the byte that came while the last was handled.
class BabblingSerial : public BridgeSerial {
 public:
  explicit BabblingSerial(std::vector<uint8_t> noise) : noise_(std::move(noise)) {}
  int read(uint8_t* into, size_t, uint64_t) override {
    // It falls quiet after ten seconds only so that the fault fails, not hangs.
    if (clock_us_ >= 11'000'000) return 0;
    clock_us_ += 10;  // a byte's time at 1 Mbaud
    *into = noise_[next_++ % noise_.size()];
    return 1;
  }
  bool write(std::span<const uint8_t>) override { return true; }
  uint64_t now_us() override { return clock_us_; }

 private:
  std::vector<uint8_t> noise_;
  size_t next_ = 0;
  uint64_t clock_us_ = 1'000'000;
};

TEST(BridgeProtocol, EndlessNoiseEndsTheWaitAtTheDeadline) {
  const std::vector<uint8_t> noises[] = {{0x00}, {0xA5, 0x83, 0x10}};
  for (const std::vector<uint8_t>& noise : noises) {
    BabblingSerial serial(noise);
    const uint64_t deadline = serial.now_us() + 200'000;
    BridgeReceiver receiver(serial);
    EXPECT_FALSE(receiver.next(deadline));
    EXPECT_LE(serial.now_us(), deadline + 1000) << "noise " << int{noise[0]};
  }
}

TEST(BridgeProtocol, DeviceFailureEndsTheWaitAndSaysSo) {
  FakeSerial serial;
  serial.arrive(serial.clock_us, {0xA5, 0x81});
  serial.gone_at_us = serial.clock_us + 10;
  BridgeReceiver receiver(serial);
  EXPECT_FALSE(receiver.next(serial.clock_us + 1'000'000));
  EXPECT_TRUE(receiver.failed());
}

}  // namespace
