// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/eeprom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/link.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// Runs the EEPROM and preset calls against a simulated monitor and checks three things: the value
// returned, the bytes left in the monitor, and the packets logged on the way. Most tests set up a
// SimState or scripted replies, hand a body to a ScreenSession, then inspect the trace and the
// monitor's state. The later tables make chosen exchanges fail, to check how results name the
// bytes that were given up. This helper makes the checksum of a scripted read reply: the low 8
// bits of 0x06 plus both value bytes, so 0xABCD gives 0x7E.
uint8_t read_reply_checksum(uint16_t v) { return static_cast<uint8_t>(0x06 + (v >> 8) + v); }

// Runs body against the simulated monitor; the requests it sent, as logged.
std::vector<std::string> sent_by(ScreenSession& session, const std::function<void()>& body) {
  session.run("", body);
  return trace_lines(session.trace(), "> ");
}

}  // namespace

// One read by mask. A contiguous nibble or byte mask shifts its bits down to bit 0, while a flag
// mask gives 1 when a masked bit is set: 0x00F0 on 0xABCD gives 0xC, 0x8000 gives 1.
struct MaskReadCase {
  uint16_t mask;
  uint16_t v;      // the value the page read returns
  uint16_t next;   // the value read at address + 1 (mask 0xFFFF only)
  uint16_t gives;  // what eeprom_read gives
};

// Every row of the mask table; the high-byte rows need a value whose high
// byte is set, which a real EEPROM byte never has, so the replies are scripted.
const MaskReadCase MASK_READ_CASES[] = {
    {0xFFFF, 0x00A3, 0x005C, 0xA35C},
    {0xFFFF, 0xABCD, 0x1234, 0xDF34},  // low 8 bits of v, OR the
                                       // whole second value
    {0x00FF, 0xABCD, 0, 0x00CD},
    {0x000F, 0xABCD, 0, 0x000D},
    {0x00F0, 0xABCD, 0, 0x000C},
    {0x0F00, 0xABCD, 0, 0x000B},
    {0xFF00, 0xABCD, 0, 0x00AB},
    {0xF000, 0xABCD, 0, 0x000A},
    {0x0FFF, 0xABCD, 0, 0x0BCD},
    {0x0010, 0x0013, 0, 1},
    {0x0010, 0x0003, 0, 0},
    {0x8000, 0xABCD, 0, 1},
    {0x00C0, 0x0080, 0, 1},
};

TEST(EepromRead, FollowsTheMaskTable) {
  for (const MaskReadCase& c : MASK_READ_CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask << " v " << c.v);
    ScreenSession session;
    // The reply is lead byte, high byte, low byte, checksum. With a wrong checksum the link would
    // count the attempt as failed and try again instead of returning the value.
    session.monitor().queue_reply(
        {0x06, uint8_t(c.v >> 8), uint8_t(c.v), read_reply_checksum(c.v)});
    // Only the 0xFFFF mask makes a second read, at the next address, so only it needs a second
    // reply queued.
    if (c.mask == 0xFFFF) {
      session.monitor().queue_reply(
          {0x06, uint8_t(c.next >> 8), uint8_t(c.next), read_reply_checksum(c.next)});
    }
    uint16_t got = 0;
    session.run("", [&] { got = eeprom_read(0x0A5, c.mask); });
    EXPECT_EQ(got, c.gives);
  }
}

// The same masks on bytes the simulated monitor really holds. Here the word is 0xA3 from the first
// address as high byte and 0x5C from the next as low byte.
TEST(EepromRead, ReadsTheMonitorsBytesByMask) {
  SimState s = sim_factory_default();
  s.eeprom[0x0A5] = 0xA3;
  s.eeprom[0x0A6] = 0x5C;
  ScreenSession session(s);
  session.run("", [&] {
    EXPECT_EQ(eeprom_read(0x0A5, 0xFFFF), 0xA35C);
    EXPECT_EQ(eeprom_read(0x0A5, 0x00FF), 0xA3);
    EXPECT_EQ(eeprom_read(0x0A5, 0x000F), 0x03);
    EXPECT_EQ(eeprom_read(0x0A5, 0x00F0), 0x0A);
    EXPECT_EQ(eeprom_read(0x0A5, 0x0020), 1);
    EXPECT_EQ(eeprom_read(0x0A5, 0x0010), 0) << "a flag reads 0 or 1, never the bit";
  });
}

// One write by mask: the byte held before, the value handed in and the byte held afterwards. For
// 0x000F the value 4 replaces the low nibble of 0xA3, giving 0xA4.
struct MaskWriteCase {
  uint16_t mask;
  uint8_t old_byte;
  uint16_t value;
  uint8_t stored;
};

// In the 0xFF00 row no bit of the stored byte is cleared and the value is not shifted, so 0x5A OR
// 0x21 leaves 0x7B. In the 0x0FFF row the whole low byte is cleared first, so only 0x23 remains.
const MaskWriteCase MASK_WRITE_CASES[] = {
    {0x00FF, 0xA3, 0x1234, 0x34},
    {0x000F, 0xA3, 4, 0xA4},
    {0x00F0, 0xA3, 5, 0x53},
    {0x0010, 0x03, 1, 0x13},
    {0x0010, 0x03, 0, 0x03},
    {0x0010, 0x13, 0, 0x03},
    {0x00C0, 0xFF, 1, 0xFF},     // 1: the mask itself
    {0x00C0, 0xFF, 0x40, 0x7F},  // otherwise the unshifted value
    {0x00C0, 0xFF, 0, 0x3F},
    {0x0F00, 0x5A, 1, 0x5A},  // bits above the byte are sent but not
                              // stored
    {0xFF00, 0x5A, 0x21, 0x7B},
    {0xF000, 0x00, 0x3000, 0x00},
    {0x0FFF, 0xFF, 0x0123, 0x23},
};

TEST(EepromWrite, FollowsTheMaskTable) {
  for (const MaskWriteCase& c : MASK_WRITE_CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask << " old " << +c.old_byte
                                    << " value " << c.value);
    SimState s = sim_factory_default();
    s.eeprom[0x0A5] = c.old_byte;
    ScreenSession session(s);
    const auto sent = sent_by(session, [&] { (void)eeprom_write(0x0A5, c.mask, c.value); });
    EXPECT_EQ(session.monitor().state().eeprom[0x0A5], c.stored);
    // A whole byte costs one exchange; a partial mask reads first.
    EXPECT_EQ(sent.size(), c.mask == 0x00FF ? 1u : 2u);
    // The read's summary line shows that the extra exchange of a partial mask is a read, needed to
    // keep the bits outside the mask.
    EXPECT_EQ(trace_lines(session.trace(), "R ").size(), c.mask == 0x00FF ? 0u : 1u);
  }
}

// A word is two separate byte writes to neighbouring addresses. Each packet is command, address, a
// zero high byte, the data byte and the sum of those: 11 + 39 + 00 + 01 gives 4b.
TEST(EepromWrite, AWordGoesHighByteFirst) {
  ScreenSession session;
  const auto sent = sent_by(session, [&] { (void)eeprom_write(0x39, 0xFFFF, 0x0123); });
  EXPECT_EQ(session.monitor().state().eeprom[0x39], 0x01);
  EXPECT_EQ(session.monitor().state().eeprom[0x3A], 0x23);
  EXPECT_EQ(sent, (std::vector<std::string>{"> 11 39 00 01 4b", "> 11 3a 00 23 6e"}));
}

// An address and the exact packets expected for reading it and for writing 0x5A to it.
struct PageCase {
  uint16_t address;
  const char* read_sent;
  const char* write_sent;  // writing 0x5A
};

// First and last address of each page. The page picks the command, 0x51 to 0x54 for reads and 0x11
// to 0x14 for writes, and the low 8 bits of the address are the parameter: 0x2FF is read with 53
// ff.
const PageCase PAGE_CASES[] = {
    {0x000, "> 51 00 51", "> 11 00 00 5a 6b"}, {0x0FF, "> 51 ff 50", "> 11 ff 00 5a 6a"},
    {0x100, "> 52 00 52", "> 12 00 00 5a 6c"}, {0x1FF, "> 52 ff 51", "> 12 ff 00 5a 6b"},
    {0x200, "> 53 00 53", "> 13 00 00 5a 6d"}, {0x2FF, "> 53 ff 52", "> 13 ff 00 5a 6c"},
    {0x300, "> 54 00 54", "> 14 00 00 5a 6e"}, {0x37F, "> 54 7f d3", "> 14 7f 00 5a ed"},
};

TEST(EepromPages, EachAddressUsesItsPageCommands) {
  for (const PageCase& c : PAGE_CASES) {
    SCOPED_TRACE(testing::Message() << std::hex << c.address);
    ScreenSession session;
    uint16_t got = 0;
    const auto sent = sent_by(session, [&] {
      (void)eeprom_write_byte(c.address, 0x5A);
      // The read follows the write, so it must return the new byte through the same page's read
      // command.
      got = eeprom_read(c.address, 0x00FF);
    });
    EXPECT_EQ(sent, (std::vector<std::string>{c.write_sent, c.read_sent}));
    EXPECT_EQ(session.monitor().state().eeprom[c.address], 0x5A);
    EXPECT_EQ(got, 0x5A);
  }
}

// The last page is only half used: 0x380 to 0x3FF would still fit its command's parameter, so the
// limit has to be checked on the address. Reads there give 0 whatever the mask.
TEST(EepromEdges, NothingIsSentFrom0x380Up) {
  ScreenSession session;
  const SimState before = session.monitor().state();
  const auto sent = sent_by(session, [&] {
    EXPECT_EQ(eeprom_read(0x380, 0x00FF), 0);
    EXPECT_EQ(eeprom_read(0x380, 0xFFFF), 0);
    EXPECT_EQ(eeprom_read(0xFFFF, 0x0010), 0);
    (void)eeprom_write(0x380, 0x00FF, 1);
    (void)eeprom_write(0x390, 0x000F, 1);
    (void)eeprom_write(0x380, 0xFFFF, 0x1234);
    (void)eeprom_write_byte(0x3FF, 7);
  });
  EXPECT_TRUE(sent.empty());
  // Stricter than an empty log: the ports must not have been touched at all.
  EXPECT_EQ(session.monitor().port_in_count() + session.monitor().port_out_count(), 0u);
  EXPECT_EQ(session.monitor().state(), before);
}

// The second address is counted on the full address, not on the 8-bit parameter. After 51 ff comes
// 52 00; a wrap within the page would read address 0 instead.
TEST(EepromEdges, AWordAcrossPagesReadsBoth) {
  SimState s = sim_factory_default();
  s.eeprom[0x0FF] = 0x12;
  s.eeprom[0x100] = 0x34;
  ScreenSession session(s);
  uint16_t got = 0;
  const auto sent = sent_by(session, [&] { got = eeprom_read(0x0FF, 0xFFFF); });
  EXPECT_EQ(got, 0x1234);
  EXPECT_EQ(sent, (std::vector<std::string>{"> 51 ff 50", "> 52 00 52"}));
}

// Only the high byte of the word has an address here. A read leaves the low byte 0, and a write
// sends 0xAB and drops 0xCD.
TEST(EepromEdges, AWordAtTheLastAddressTouchesOnlyThatByte) {
  SimState s = sim_factory_default();
  s.eeprom[0x37F] = 0x9C;
  ScreenSession session(s);
  uint16_t got = 0;
  const auto sent = sent_by(session, [&] {
    got = eeprom_read(0x37F, 0xFFFF);
    (void)eeprom_write(0x37F, 0xFFFF, 0xABCD);
  });
  EXPECT_EQ(got, 0x9C00) << "the low byte lies outside the EEPROM";
  EXPECT_EQ(sent, (std::vector<std::string>{"> 54 7f d3", "> 14 7f 00 ab 3e"}));
  EXPECT_EQ(session.monitor().state().eeprom[0x37F], 0xAB);
}

// A read that is given up yields 0xFFFF, which then goes through the mask like a real value, so
// 0x00F0 gives 0x0F and a flag gives 1. The result alone cannot tell failure from data. Each of
// the two reads takes one c at the prompt.
TEST(EepromEdges, AGivenUpReadIsMaskedLike0xFFFF) {
  SimState s = sim_factory_default();
  s.faults.unresponsive = true;
  ScreenSession session(s);
  session.run("cc", [&] {
    EXPECT_EQ(eeprom_read(0x010, 0x00F0), 0x0F);
    EXPECT_EQ(eeprom_read(0x010, 0x0100), 1);
  });
}

// Row 1 starts at 13, so its bytes 4 and 5 are addresses 17 and 18. Bits 9-8 of 0x2A5 are binary
// 10 and go to bits 5-4 of byte 4: 0xFF becomes 0xEF, with the other six bits kept. The low 8
// bits, 0xA5, fill byte 5.
TEST(PresetWrite, HSizeKeepsTheOtherBitsOfByteFour) {
  SimState s = sim_factory_default();
  s.eeprom[17] = 0xFF;
  ScreenSession session(s);
  const auto sent = sent_by(session, [&] { (void)preset_write(1, VSR_H_SIZE, 0x2A5); });
  EXPECT_EQ(session.monitor().state().eeprom[17], 0xEF);
  EXPECT_EQ(session.monitor().state().eeprom[18], 0xA5);
  EXPECT_EQ(sent.size(), 3u) << "read byte 4, write it, write byte 5";
}

// Each call says where the link gave up, the technician answering C once.
struct GiveUpCase {
  const char* what;
  // Command, parameter and number of failures; no parameter matches any. Ten failures use up one
  // call's attempts before the prompt, so giving up both bytes of a word takes twenty.
  std::optional<SimFailOn> fails;
  std::function<EepromResult()> call;
  // The address, then the masks of reads and of writes given up. Bit i stands for address + i.
  EepromResult gives;
};

// The address stays that of the first byte even when a later one fails: byte 5 of H.SIZE is
// reported as 17 with bit 1 set, not as 18. A masked write whose read fails is reported under
// reads.
const GiveUpCase GIVE_UP_CASES[] = {
    {"a byte written",
     SimFailOn{0x12, 0x23, 10},
     [] { return eeprom_write_byte(0x123, 1); },
     {0x123, 0, 0b01}},
    {"the low byte of a word",
     SimFailOn{0x12, 0x24, 10},
     [] { return eeprom_write(0x123, 0xFFFF, 0xABCD); },
     {0x123, 0, 0b10}},
    {"both bytes of a word",
     SimFailOn{0x12, std::nullopt, 20},
     [] { return eeprom_write(0x123, 0xFFFF, 0xABCD); },
     {0x123, 0, 0b11}},
    {"the read of a masked write",
     SimFailOn{0x52, 0x23, 10},
     [] { return eeprom_write(0x123, 0x000F, 5); },
     {0x123, 0b01, 0}},
    {"byte 4 read for H.SIZE",
     SimFailOn{0x51, 17, 10},
     [] { return preset_write(1, VSR_H_SIZE, 0x2A5); },
     {17, 0b01, 0}},
    {"byte 5 written for H.SIZE",
     SimFailOn{0x11, 18, 10},
     [] { return preset_write(1, VSR_H_SIZE, 0x2A5); },
     {17, 0, 0b10}},
    {"the second byte of a word read",
     SimFailOn{0x52, 0x24, 10},
     [] { return eeprom_read_result(0x123, 0xFFFF).result; },
     {0x123, 0b10, 0}},
    {"nothing", std::nullopt, [] { return eeprom_write(0x123, 0xFFFF, 0xABCD); }, {0x123, 0, 0}},
    {"nothing outside the EEPROM",
     std::nullopt,
     [] { return eeprom_write(0x37F, 0xFFFF, 1); },
     {0x37F, 0, 0}},
};

// Checks the result itself, then the same failures spread over single addresses by EepromFailures.
TEST(EepromResults, NameWhereTheLinkGaveUp) {
  for (const GiveUpCase& c : GIVE_UP_CASES) {
    SCOPED_TRACE(c.what);
    SimState s = sim_factory_default();
    if (c.fails) s.faults.fail_on = {*c.fails};
    ScreenSession session(s);
    EepromResult got;
    // Each given-up call takes a C; both bytes of a word, two.
    const std::string keys(
        std::popcount(unsigned(c.gives.reads_given_up | c.gives.writes_given_up)), 'c');
    ASSERT_TRUE(session.run(keys, [&] { got = c.call(); }));
    EXPECT_EQ(got, c.gives);
    EXPECT_EQ(got.given_up(), c.fails.has_value());
    EepromFailures addresses;
    addresses += got;
    // Bits of the mask that are clear must leave their addresses unmarked too. The bound keeps the
    // case at 0x37F from testing addresses past the end.
    for (int i = 0; i < 8 && got.address + i < EEPROM_SIZE; ++i) {
      EXPECT_EQ(addresses.reads.test(got.address + i), (c.gives.reads_given_up >> i & 1) != 0) << i;
      EXPECT_EQ(addresses.writes.test(got.address + i), (c.gives.writes_given_up >> i & 1) != 0)
          << i;
    }
  }
}

// A field number and the addresses it may change in row 2; an empty list means the field does not
// exist.
struct PresetFieldCase {
  int16_t field;
  std::vector<uint16_t> addresses;  // row 2 starts at 26
};

// Field numbers are not byte offsets: offset 7 of the row, address 33, belongs to VSR_H_DRIVE_B,
// yet field number 7 is unknown. H.SIZE is left out because it shares byte 4 with other bits and
// has its own test.
const PresetFieldCase PRESET_FIELD_CASES[] = {
    {VSR_FH_COUNT, {26, 27}},
    {VSR_FV_COUNT, {28, 29}},
    {VSR_H_DRIVE_B, {33}},
    {VSR_H_DRIVE_DUTY, {34}},
    {VSR_V_PCC, {35}},
    {VSR_V_PCC_CORNER, {36}},
    {7, {}},
    {-1, {}},
};

TEST(PresetWrite, EachFieldLandsInItsBytes) {
  for (const PresetFieldCase& c : PRESET_FIELD_CASES) {
    SCOPED_TRACE(c.field);
    ScreenSession session;
    const SimState before = session.monitor().state();
    session.run("", [&] { (void)preset_write(2, c.field, 0x1234); });
    const SimState& after = session.monitor().state();
    // The whole EEPROM is compared, so a write that strays into another row or field is caught.
    for (int a = 0; a < SIM_EEPROM_SIZE; ++a) {
      const bool written =
          std::find(c.addresses.begin(), c.addresses.end(), a) != c.addresses.end();
      if (!written) {
        EXPECT_EQ(after.eeprom[a], before.eeprom[a]) << "address " << a;
      }
    }
    // A two-byte field is stored high byte first; a one-byte field keeps only the low 8 bits of
    // 0x1234.
    if (c.addresses.size() == 2) {
      EXPECT_EQ(after.eeprom[c.addresses[0]], 0x12);
      EXPECT_EQ(after.eeprom[c.addresses[1]], 0x34);
    } else if (c.addresses.size() == 1) {
      EXPECT_EQ(after.eeprom[c.addresses[0]], 0x34);
    } else {
      EXPECT_TRUE(session.trace().empty()) << "nothing is sent";
    }
  }
}

TEST(PresetRead, ReadsTheRowsBytes) {
  SimState s = sim_factory_default();
  s.eeprom[13 * 3 + 4] = 0x25;
  s.eeprom[13 * 3 + 5] = 0x40;
  ScreenSession session(s);
  session.run("", [&] {
    // preset_read takes a byte offset within the row, not a field number. The high nibble of 0x25
    // is 2, the & 3 keeps just bits 9-8, and with 0x40 from byte 5 that makes 0x240.
    const uint16_t h_size = ((preset_read(3, 4, 0x00F0) & 3) << 8) | preset_read(3, 5, 0x00FF);
    EXPECT_EQ(h_size, 0x240);
  });
}

// Each field reads back what preset_write put there, H.SIZE with its bits
// 9-8 from byte 4; a field that does not exist reads 0 and sends nothing.
TEST(PresetRead, EachFieldReadsBackWhatWasWritten) {
  struct Case {
    int16_t field;
    uint16_t value;
  };
  // The values fit their fields, 8 bits for the one-byte ones and 10 for H.SIZE. A wider value
  // would be cut when written and could not read back equal.
  const Case cases[] = {
      {VSR_FH_COUNT, 0x1234},   {VSR_FV_COUNT, 0x0567}, {VSR_H_DRIVE_B, 0x9A},
      {VSR_H_DRIVE_DUTY, 0x01}, {VSR_H_SIZE, 0x2A5},    {VSR_V_PCC, 0xFF},
      {VSR_V_PCC_CORNER, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ScreenSession session;
    session.run("", [&] {
      (void)preset_write(1, c.field, c.value);
      EXPECT_EQ(preset_read_field(1, c.field), c.value);
    });
  }
  // A new session, so its trace can hold nothing but what these two reads send.
  ScreenSession session;
  session.run("", [&] {
    EXPECT_EQ(preset_read_field(1, 7), 0);
    EXPECT_EQ(preset_read_field(1, -1), 0);
  });
  EXPECT_TRUE(session.trace().empty());
}
