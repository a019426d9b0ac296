// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_checked.h"

#include <gtest/gtest.h>

#include "link/link.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// A wrong byte with a checksum that holds: what a corrupted reply looks like
// when the checksum misses it.
std::vector<uint8_t> reply_of(uint16_t value) {
  // The checksum is the 8-bit sum of the three bytes before it: with LINK_ACK 0x06, value 0x0142
  // gives 06 01 42 49.
  const uint8_t high = value >> 8, low = value & 0xFF;
  return {LINK_ACK, high, low, static_cast<uint8_t>(LINK_ACK + high + low)};
}

// Batch use: no technician answers the bell.
struct Unattended {
  explicit Unattended(int rounds) { link_set_unattended_retries(rounds); }
  // The setting is not part of a session, so it is put to -1 however the test ends; tests that
  // answer the bell with a key would otherwise be affected.
  ~Unattended() { link_set_unattended_retries(-1); }
};

// A copy, so a picture taken before a run does not change with the monitor.
EepromImage image_of(const SimState& state) {
  EepromImage image{};
  for (int a = 0; a < EEPROM_SIZE; ++a) image[a] = state.eeprom[a];
  return image;
}

TEST(EepromReadChecked, AWrongReadingTheChecksumPassesIsReadAgain) {
  ScreenSession session;
  const uint8_t truth = session.monitor().state().eeprom[0x123];
  // One flipped bit guarantees that the first reading differs from the truth; after it the monitor
  // answers by itself.
  session.monitor().queue_reply(reply_of(truth ^ 0x10));
  std::optional<uint8_t> byte;
  session.run("", [&] { byte = eeprom_read_checked(0x123); });
  EXPECT_EQ(byte, truth);
  // The wrong one, then two that agree.
  EXPECT_EQ(trace_lines(session.trace(), "R 52 23 ").size(), 3u);
}

TEST(EepromReadChecked, ReadingsThatNeverAgreeAreNoByte) {
  ScreenSession session;
  // The replies 0 to 5 all differ, one for each reading. With fewer queued, the monitor's own
  // answers could agree at the end.
  for (int i = 0; i < CHECKED_READINGS; ++i) session.monitor().queue_reply(reply_of(i));
  // Starts as 0, so the empty result must come from the call.
  std::optional<uint8_t> byte = 0;
  session.run("", [&] { byte = eeprom_read_checked(0x010); });
  EXPECT_EQ(byte, std::nullopt);
  EXPECT_EQ(trace_lines(session.trace(), "R 51 10 ").size(), size_t{CHECKED_READINGS});
}

TEST(EepromReadChecked, AGiveUpIsNoByteAndOutsideTheEepromNothingIsSent) {
  SimState state = sim_factory_default();
  state.faults.fail_on = {{0x51, 0x20, 10}};
  ScreenSession session(state);
  std::optional<uint8_t> given_up = 0, outside = 0;
  const bool returned = session.run("c", [&] {
    given_up = eeprom_read_checked(0x020);
    outside = eeprom_read_checked(EEPROM_SIZE);
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(given_up, std::nullopt);
  EXPECT_EQ(outside, std::nullopt);
  // The one request is for 0x020: a give-up ends the byte without another reading, and EEPROM_SIZE
  // is turned away before the link.
  EXPECT_EQ(trace_lines(session.trace(), "R ").size(), 1u);
}

TEST(EepromImageWriteChecked, AWriteAcknowledgedButNotAppliedIsFoundAndWrittenAgain) {
  ScreenSession session;
  EepromImage image = image_of(session.monitor().state());
  // With every byte inverted, a write that was not applied cannot pass for one that was.
  for (auto& b : image) b ^= 0xFF;
  std::bitset<EEPROM_SIZE> all;
  all.set();
  // The first write is answered 0x06 and not applied.
  session.monitor().queue_reply({LINK_ACK});
  std::bitset<EEPROM_SIZE> wrong;
  session.run("", [&] { wrong = eeprom_image_write_checked(image, all); });
  EXPECT_TRUE(wrong.none());
  EXPECT_EQ(image_of(session.monitor().state()), image);
  // Round one writes all 896 bytes and finds only 0x000 wrong; round two writes that one alone.
  EXPECT_EQ(trace_lines(session.trace(), "W 11 00 ").size(), 2u);
}

TEST(EepromImageWriteChecked, OnlyTheChosenAddressesAreWrittenAndRead) {
  ScreenSession session;
  const EepromImage before = image_of(session.monitor().state());
  EepromImage image = before;
  // Changed in the image but not chosen, so writing the whole image would show here.
  image[0x0A0] ^= 0xFF;
  image[0x0A1] ^= 0xFF;
  std::bitset<EEPROM_SIZE> which;
  which.set(0x0A1);
  session.run("", [&] { EXPECT_TRUE(eeprom_image_write_checked(image, which).none()); });
  EXPECT_EQ(session.monitor().state().eeprom[0x0A0], before[0x0A0]);
  EXPECT_EQ(session.monitor().state().eeprom[0x0A1], image[0x0A1]);
  EXPECT_EQ(trace_lines(session.trace(), "W ").size(), 1u);
  // The one byte is written once and read twice, as the first two readings agree.
  EXPECT_EQ(trace_lines(session.trace(), "R ").size(), 2u);
}

// A noisy line (one bit in two hundred flipped, both ways): a plain save and
// load take some wrong bytes for good ones; the checked ones none.
TEST(EepromImageChecked, UnderHeavyBitErrorsTheImagesComeThroughWhole) {
  SimState state = sim_factory_default();
  state.faults.bit_error_rate = 0.005;
  state.faults.seed = 7;
  ScreenSession session(state);
  // Lives to the end of the test, so it covers both runs; neither supplies a key for the bell.
  Unattended unattended(5);
  const EepromImage truth = image_of(state);
  EepromImage saved{};
  std::bitset<EEPROM_SIZE> unread;
  session.run("", [&] { unread = eeprom_image_read_checked(saved); });
  // An unread byte is left as ff and could match a true ff, so comparing the images is not enough.
  EXPECT_TRUE(unread.none());
  EXPECT_EQ(saved, truth);

  EepromImage image = truth;
  // Wraps at 8 bits: address 7 gives 270, stored as 0x0e. Neighbours differ by 37, so a byte
  // landing one address off is noticed.
  for (size_t a = 0; a < image.size(); ++a) image[a] = static_cast<uint8_t>(a * 37 + 11);
  std::bitset<EEPROM_SIZE> all;
  all.set();
  std::bitset<EEPROM_SIZE> wrong;
  session.run("", [&] { wrong = eeprom_image_write_checked(image, all); });
  EXPECT_TRUE(wrong.none());
  // Looks at the simulator's own state, not through the noisy link.
  EXPECT_EQ(image_of(session.monitor().state()), image);
}

}  // namespace
