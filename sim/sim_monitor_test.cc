// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_monitor.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/eeprom.h"
#include "link/link.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// Leaves out the status that monitor_read returns, so a caller sees a failed read only through the
// value: a read that is given up delivers 0xFFFF, as the fault tests below expect, not the 0 set
// here.
uint16_t read_value(uint16_t command, uint16_t parameter) {
  uint16_t value = 0;
  monitor_read(command, parameter, value);
  return value;
}

// Outcome of every attempt in a link log: true when the monitor's answer was good.
std::vector<bool> attempt_outcomes(const std::string& trace) {
  // Works from the "<" lines, one per answered attempt, so entry k - 1 belongs to attempt k only
  // while no attempt went silent.
  std::vector<bool> outcomes;
  for (const std::string& line : trace_lines(trace, "<")) {
    std::vector<int> bytes;
    // The bytes start at column 2, after "< ", and take three columns each: two hex digits and a
    // space. A "--" in place of a byte becomes -1, which no real byte can equal.
    for (size_t i = 2; i + 1 < line.size(); i += 3) {
      bytes.push_back(line.compare(i, 2, "--") == 0 ? -1
                                                    : std::stoi(line.substr(i, 2), nullptr, 16));
    }
    bool good;
    // A single byte is the answer to a write, or a refusal: 06 accepts and 15 refuses, for reads
    // as well.
    if (bytes.size() == 1) {
      good = bytes[0] == 0x06;
    } else {
      // A read's answer is 06, high, low and the low byte of their sum. For 06 00 0c 12 the sum is
      // 0x12, the difference is 0 and the answer is good; the simulated fault sends 13 instead,
      // which leaves -1, or 0xFF after the mask.
      good = bytes[3] >= 0 && ((bytes[0] + bytes[1] + bytes[2] - bytes[3]) & 0xFF) == 0;
    }
    outcomes.push_back(good);
  }
  // Attempts whose request found no clock have no "<" line.
  size_t timeouts = trace_lines(trace, "> timeout").size();
  // A silent attempt would leave a gap in the numbering and shift the later outcomes, so a
  // caller's faults must not include silence.
  EXPECT_EQ(timeouts, 0u) << "unexpected silent attempts";
  return outcomes;
}

}  // namespace

// One pairing of the port the PC side uses with the connection the monitor is plugged into. An
// empty connected_to makes the monitor answer on all three connections; otherwise it must equal
// the connection's name.
struct PcTypeCase {
  PcType pc_type;
  const char* connected_to;
  bool answers;
};

const PcTypeCase PC_TYPE_CASES[] = {
    {PcType::pc9801, "", true},    {PcType::com1, "", true},      {PcType::com2, "", true},
    {PcType::com2, "com2", true},  {PcType::com1, "com2", false}, {PcType::pc9801, "com2", false},
    {PcType::com1, "com1", true},  {PcType::com2, "com1", false}, {PcType::pc9801, "pc98", true},
    {PcType::com1, "pc98", false}, {PcType::com2, "pc98", false}, {PcType::pc9801, "com1", false},
};

TEST(SimPorts, EveryPcTypeTalksThroughItsOwnRow) {
  for (const PcTypeCase& c : PC_TYPE_CASES) {
    SCOPED_TRACE(testing::Message() << "PC type " << pc_type_name(c.pc_type) << " connected to '"
                                    << c.connected_to << "'");
    SimState s = sim_factory_default();
    s.connected_to = c.connected_to;
    ScreenSession session(s, c.pc_type);
    uint16_t value = 0;
    ASSERT_TRUE(session.run("c", [&] { monitor_read(0x56, 2, value); }));
    if (c.answers) {
      EXPECT_EQ(value, 12);
      // The fields are command, parameter, value, outcome and the number of attempts used; 000c is
      // the chassis number 12.
      EXPECT_EQ(trace_lines(session.trace(), "R "), std::vector<std::string>{"R 56 02 000c ok 1"});
    } else {
      // The wrong port: no clock, so each attempt times out on its first bit.
      EXPECT_EQ(value, 0xFFFF);
      // Ten attempts make one round. Then the bell rings once at the retry prompt, where the key
      // "c" gives up and "\r" starts another round of ten.
      EXPECT_EQ(trace_lines(session.trace(), "> timeout").size(), 10u);
      EXPECT_EQ(trace_lines(session.trace(), "bell").size(), 1u);
    }
  }
}

// Reads the ports directly, with no link in between. An idle monitor holds clock and data
// asserted, so the COM ports give 0x20 | 0x10 = 0x30 and the inverted PC-98 port gives ~(0x20 |
// 0x80) = 0x5F. Changing connected_to acts at once, because port_in looks it up on each read.
TEST(SimPorts, LevelsAtRestOnEachPort) {
  SimMonitor monitor;
  EXPECT_EQ(monitor.port_in(0x3FE), 0x30) << "DSR and CTS asserted";
  EXPECT_EQ(monitor.port_in(0x2FE), 0x30);
  EXPECT_EQ(monitor.port_in(0x33), 0x5F) << "CD and CI asserted read as 0";
  monitor.state().connected_to = "com2";
  EXPECT_EQ(monitor.port_in(0x3FE), 0x00) << "nothing plugged in: lines deasserted";
  EXPECT_EQ(monitor.port_in(0x33), 0xFF);
  EXPECT_EQ(monitor.port_in(0x2FE), 0x30);
}

// One command and what can be seen of it afterwards. When write is false only the read back is
// sent, so such rows repeat their command in read_back_command, and value plays no part.
struct CommandCase {
  const char* what;
  bool write;
  uint16_t command, parameter, value;
  uint16_t read_back_command;  // 0: no read back
  uint16_t reads;              // what the read back gives
};

// Oversized DAC values lose their upper bits and are not capped: 0x13 in a 4-bit DAC reads back
// 0x03, not 0x0F. In the EEPROM rows the address is page * 0x100 + parameter, so page 3 ends at
// 0x37F, and 0x380 (896) drops the write and reads 0xFF.
const CommandCase COMMAND_CASES[] = {
    {"8-bit DAC", true, 0x10, 0x06, 0x1FF, 0x50, 0xFF},
    {"10-bit H.SIZE", true, 0x10, 0x0A, 0x7FF, 0x50, 0x3FF},
    {"4-bit OSD CONTRAST", true, 0x10, 0x16, 0x1F, 0x50, 0x0F},
    {"4-bit RE-BLK", true, 0x10, 0x17, 0x13, 0x50, 0x03},
    {"1-bit pedestal clamp", true, 0x10, 0x1C, 3, 0x50, 1},
    {"no DAC 29", true, 0x10, 29, 5, 0x50, 0},
    {"EEPROM page 0", true, 0x11, 0x45, 0x1A5, 0x51, 0xA5},
    {"EEPROM page 1", true, 0x12, 0x45, 0x5A, 0x52, 0x5A},
    {"EEPROM page 2", true, 0x13, 0xFF, 0x77, 0x53, 0x77},
    {"EEPROM page 3", true, 0x14, 0x7F, 0x01, 0x54, 0x01},
    {"past the end of page 3", true, 0x14, 0x80, 0x01, 0x54, 0xFF},
    {"status byte", true, 0x15, 3, 0x1234, 0x55, 0x34},
    {"no status byte 5", true, 0x15, 5, 1, 0x55, 0},
    {"identification word", false, 0x56, 0, 0, 0x56, 0x001C},
    {"power state", false, 0x56, 1, 0, 0x56, 0},
    {"chassis", false, 0x56, 2, 0, 0x56, 12},
    {"nothing else on 0x56", false, 0x56, 3, 0, 0x56, 0},
    {"timing number", false, 0x57, 0, 0, 0x57, 2},
    {"fH count", false, 0x58, 0, 0, 0x58, 8135},
    {"fV count", false, 0x59, 0, 0, 0x59, 16683},
    {"sync status", false, 0x5A, 0, 0, 0x5A, 0x03},
    {"an unknown read", false, 0x5B, 0, 0, 0x5B, 0},
    {"an unknown write", true, 0x20, 1, 2, 0, 0},
    {"a short write", true, 0x85, 0, 0, 0, 0},
    {"a two-byte read", false, 0x1234, 0, 0, 0x1234, 0},
    {"a two-byte write", true, 0x8123, 1, 2, 0, 0},
};

TEST(SimCommands, EveryCommandIsAnsweredAndWritesReadBack) {
  for (const CommandCase& c : COMMAND_CASES) {
    SCOPED_TRACE(c.what);
    // A new session for each row keeps one row's writes out of the next row's comparison.
    ScreenSession session;
    const SimState before = session.monitor().state();
    session.run("", [&] {
      if (c.write) {
        EXPECT_EQ(monitor_write(c.command, c.parameter, c.value), 0);
      }
      if (c.read_back_command) {
        // Many rows expect 0, so the variable starts at a value that no row expects; a read that
        // never stored its result would show.
        uint16_t value = 0xBEEF;
        EXPECT_EQ(monitor_read(c.read_back_command, c.parameter, value), 0);
        EXPECT_EQ(value, c.reads);
      }
    });
    EXPECT_EQ(trace_lines(session.trace(), "bell").size(), 0u);
    // Writes without a read back must be acknowledged and still leave the whole state equal to the
    // copy taken before. Command 0x16 is exempt because it records a key press.
    if (!c.read_back_command && c.command != 0x16) {
      EXPECT_EQ(session.monitor().state(), before) << "ignored";
    }
  }
}

TEST(SimCommands, FrontPanelKeysAreRecorded) {
  ScreenSession session;
  session.run("", [&] {
    // The parameter travels as one byte, so key 0x102 arrives as 2.
    for (uint16_t key : {0, 1, 2, 3, 0x102}) monitor_write(0x16, key, 0);
  });
  EXPECT_EQ(session.monitor().state().key_presses, (std::vector<uint16_t>{0, 1, 2, 3, 2}));
}

TEST(SimCommands, ReadingListsMoveOnAndRepeatTheLast) {
  SimState s = sim_factory_default();
  s.timing_number = {3, 5, 255};
  s.fh_count = {4000, 4001};
  ScreenSession session(s);
  std::vector<uint16_t> timings, counts;
  session.run("", [&] {
    // Each good read drops the front entry until one is left, and that one then repeats: four
    // reads of {3, 5, 255} leave just {255}.
    for (int i = 0; i < 4; ++i) timings.push_back(read_value(0x57, 0));
    for (int i = 0; i < 3; ++i) counts.push_back(read_value(0x58, 0));
  });
  EXPECT_EQ(timings, (std::vector<uint16_t>{3, 5, 255, 255}));
  EXPECT_EQ(counts, (std::vector<uint16_t>{4000, 4001, 4001}));
  EXPECT_EQ(session.monitor().state().timing_number, std::vector<uint16_t>{255});
  const auto saved = nlohmann::json::parse(sim_state_serialize(session.monitor().state()));
  // A list with one entry is saved as a plain number; one with several entries stays an array, as
  // the last test here shows.
  EXPECT_EQ(saved["timing_number"], 255);
}

// The failed exchange carries the right value with a wrong checksum and leaves the list alone, so
// the retry gets 4000 again. Had the failure used up the entry, the first call would return 4001.
TEST(SimCommands, AFailedReadDoesNotUseUpAListEntry) {
  SimState s = sim_factory_default();
  s.fh_count = {4000, 4001};
  s.faults.fail_exchanges = 1;
  ScreenSession session(s);
  session.run("", [&] {
    EXPECT_EQ(read_value(0x58, 0), 4000);
    EXPECT_EQ(read_value(0x58, 0), 4001);
  });
}

struct StorePresetCase {
  uint16_t timing;
  int record;  // address of the record; -1: nothing stored
};

// The rows sit on both sides of each change in the layout. Timings 0 to 7 lie 16 bytes apart from
// 0x100, and timings 8 to 20 lie 15 apart from 0x1C0: timing 20 is at 0x1C0 + 12 * 15 = 0x274.
// Timings 21 and 255 have no record.
const StorePresetCase STORE_PRESET_CASES[] = {
    {0, 0x100}, {2, 0x120}, {7, 0x170}, {8, 0x1C0}, {9, 0x1CF}, {20, 0x274}, {21, -1}, {255, -1},
};

TEST(SimCommands, StorePresetKeepsTheGeometryOfThePresentTiming) {
  for (const StorePresetCase& c : STORE_PRESET_CASES) {
    SCOPED_TRACE(c.timing);
    SimState s = sim_factory_default();
    s.timing_number = {c.timing};
    s.fh_count = {0x8FA0};  // bit 15 is no part of the count
    s.fv_count = {16667};
    ScreenSession session(s);
    session.run("", [&] {
      // The first value needs more than a byte and fills two bytes of the record; the other seven
      // take one each.
      const uint16_t values[8] = {0x2A5, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
      for (size_t i = 0; i < SIM_PRESET_DACS.size(); ++i) {
        monitor_write(0x10, SIM_PRESET_DACS[i], values[i]);
      }
      // Must follow the DAC writes, since the command copies the DACs as they stand when it
      // arrives. Its own parameter and value are not used.
      monitor_write(0x17, 0, 0);
    });
    const auto& e = session.monitor().state().eeprom;
    if (c.record < 0) {
      EXPECT_EQ(e, s.eeprom);
      continue;
    }
    const std::vector<uint8_t> record(e.begin() + c.record, e.begin() + c.record + 13);
    // Thirteen bytes, high byte first: the fH count 0x8FA0 without bit 15 is 0F A0, the fV count
    // 16667 is 0x411B, or 41 1B, then 02 A5 and the seven single bytes.
    EXPECT_EQ(record, (std::vector<uint8_t>{0x0F, 0xA0, 0x41, 0x1B, 0x02, 0xA5, 0x11, 0x22, 0x33,
                                            0x44, 0x55, 0x66, 0x77}));
    // Checks the bytes around the record as well, so that a store that runs over into a
    // neighbouring record is noticed.
    for (int a = 0; a < SIM_EEPROM_SIZE; ++a) {
      if (a < c.record || a >= c.record + 13) {
        EXPECT_EQ(e[a], s.eeprom[a]) << a;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Faults

struct AfterCase {
  uint32_t after;
  uint32_t fail_exchanges;
};

// {1, 20} fails for two full rounds, so the command that meets it goes through two retry prompts;
// {6, 0} and {0, 0} must cause no failure at all.
const AfterCase AFTER_CASES[] = {{0, 3}, {1, 20}, {4, 5}, {6, 0}, {0, 0}, {12, 1}};

TEST(SimFaults, AfterNFailExchangesMFailsExactlyAttemptsNPlus1ToNPlusM) {
  for (const AfterCase& c : AFTER_CASES) {
    SCOPED_TRACE(testing::Message()
                 << "after " << c.after << ", fail_exchanges " << c.fail_exchanges);
    SimState s = sim_factory_default();
    s.faults.after = c.after;
    s.faults.fail_exchanges = c.fail_exchanges;
    ScreenSession session(s);
    // Three attempts beyond the last failure show that the fault has stopped.
    const int total = static_cast<int>(c.after + c.fail_exchanges) + 3;
    // The four Enter keys are more than the longest case needs, which is two.
    ASSERT_TRUE(session.run(std::string(4, '\r'), [&] {
      // Alternate reads and writes: both kinds fail the same way.
      for (int i = 0; static_cast<int>(session.monitor().attempts_seen()) < total; ++i) {
        if (i % 2) {
          monitor_write(0x10, 0x06, 0x40 + i);
        } else {
          read_value(0x56, 2);
        }
      }
    }));
    const std::vector<bool> outcomes = attempt_outcomes(session.trace());
    ASSERT_GE(outcomes.size(), static_cast<size_t>(total));
    for (int k = 1; k <= total; ++k) {
      // Attempts count from 1: for {4, 5}, attempts 5 to 9 must fail and 4 and 10 must not.
      const bool should_fail =
          k > static_cast<int>(c.after) && k <= static_cast<int>(c.after + c.fail_exchanges);
      EXPECT_EQ(outcomes[k - 1], !should_fail) << "attempt " << k;
    }
    EXPECT_EQ(session.monitor().state().faults.after, 0u);
    EXPECT_EQ(session.monitor().state().faults.fail_exchanges, 0u);
  }
}

TEST(SimFaults, FailOnHitsOnlyItsCommandAndParameter) {
  SimState s = sim_factory_default();
  // Each rule holds command, parameter and count; nullopt matches any parameter. Address 0x123 is
  // read as command 0x52 with parameter 0x23, and 0x1F0 is written as command 0x12 with parameter
  // 0xF0.
  s.faults.fail_on = {{0x52, 0x23, 3}, {0x12, std::nullopt, 2}};
  s.eeprom[0x123] = 0xA1;
  s.eeprom[0x124] = 0xA2;
  s.eeprom[0x023] = 0xA3;
  ScreenSession session(s);
  session.run("", [&] {
    eeprom_read(0x123, 0x00FF);         // 0x52 0x23: three failures
    eeprom_read(0x124, 0x00FF);         // another parameter
    eeprom_read(0x023, 0x00FF);         // another command, the same parameter
    eeprom_read(0x123, 0x00FF);         // the count is used up
    (void)eeprom_write_byte(0x1F0, 1);  // any parameter of 0x12: two failures
    (void)eeprom_write_byte(0x100, 2);  // used up
    (void)eeprom_write_byte(0x000, 3);  // page 0 is another command
  });
  // The last number counts attempts, so three failures show as "ok 4" and a read that no rule
  // touches as "ok 1".
  EXPECT_EQ(trace_lines(session.trace(), "R "),
            (std::vector<std::string>{"R 52 23 00a1 ok 4", "R 52 24 00a2 ok 1", "R 51 23 00a3 ok 1",
                                      "R 52 23 00a1 ok 1"}));
  EXPECT_EQ(
      trace_lines(session.trace(), "W "),
      (std::vector<std::string>{"W 12 f0 0001 ok 3", "W 12 00 0002 ok 1", "W 11 00 0003 ok 1"}));
  // A used-up rule stays in the list with count 0, where it no longer matches.
  for (const SimFailOn& rule : session.monitor().state().faults.fail_on) EXPECT_EQ(rule.count, 0u);
}

TEST(SimFaults, AWriteThatFailsOnItsAddressIsNotApplied) {
  SimState s = sim_factory_default();
  // Ten failures last exactly one round, so "c" at the prompt gives the byte up and the next write
  // meets no fault.
  s.faults.fail_on = {{0x12, 0x23, 10}};
  const uint8_t before = s.eeprom[0x123];
  ScreenSession session(s);
  EepromFailures given_up;
  session.run("c", [&] {
    // Flipping every bit guarantees a value different from the stored one, so a write applied by
    // mistake could not go unseen.
    given_up += eeprom_write_byte(0x123, before ^ 0xFF);
    given_up += eeprom_write_byte(0x124, 0x42);
  });
  EXPECT_EQ(session.monitor().state().eeprom[0x123], before);
  EXPECT_EQ(session.monitor().state().eeprom[0x124], 0x42);
  EXPECT_TRUE(given_up.writes.test(0x123));
  EXPECT_EQ(given_up.writes.count(), 1u);
}

TEST(SimFaults, UnresponsiveFor25RingsTwiceAndAnswersOnThe26thAttempt) {
  SimState s = sim_factory_default();
  s.faults.unresponsive_for = 25;
  ScreenSession session(s);
  uint16_t value = 0;
  ASSERT_TRUE(session.run("\r\r", [&] { monitor_read(0x56, 2, value); }));
  EXPECT_EQ(value, 12);
  const std::string trace = session.trace();
  EXPECT_EQ(trace_lines(trace, "bell").size(), 2u);
  EXPECT_EQ(trace_lines(trace, "> timeout").size(), 25u);
  EXPECT_EQ(trace_lines(trace, "R "), std::vector<std::string>{"R 56 02 000c ok 26"});
  // The monitor counts an attempt before it decides to stay silent, so the 25 unanswered ones are
  // included.
  EXPECT_EQ(session.monitor().attempts_seen(), 26u);
  EXPECT_EQ(session.monitor().state().faults.unresponsive_for, 0u);
}

TEST(SimFaults, ASilenceOf30InTheMiddleOfALoadLosesNoByte) {
  SimState s = sim_factory_default();
  s.faults.after = 5;
  s.faults.unresponsive_for = 30;
  ScreenSession session(s);
  ASSERT_TRUE(session.run("\r\r\r", [&] {
    // Each byte is the low half of its own address, so a lost or misplaced write shows up as a
    // wrong value.
    for (uint16_t a = 0x200; a < 0x214; ++a) (void)eeprom_write(a, 0x00FF, a & 0xFF);
  }));
  for (uint16_t a = 0x200; a < 0x214; ++a) {
    EXPECT_EQ(session.monitor().state().eeprom[a], a & 0xFF) << std::hex << a;
  }
  const auto writes = trace_lines(session.trace(), "W ");
  ASSERT_EQ(writes.size(), 20u);
  // The first five writes use up "after". The sixth, to 0x205, meets the whole silence: three
  // rounds of ten, each ended by a bell and an Enter, then success on attempt 31.
  EXPECT_EQ(writes[5], "W 13 05 0005 ok 31");
  EXPECT_EQ(trace_lines(session.trace(), "bell").size(), 3u);
}

TEST(SimFaults, UnresponsiveWaitsForAfterToo) {
  SimState s = sim_factory_default();
  s.faults.after = 2;
  s.faults.unresponsive = true;
  ScreenSession session(s);
  std::vector<uint16_t> values;
  session.run("c", [&] {
    for (int i = 0; i < 3; ++i) values.push_back(read_value(0x56, 2));
  });
  EXPECT_EQ(values, (std::vector<uint16_t>{12, 12, 0xFFFF}));
}

TEST(SimFaults, BitErrorsAreSeededAndCaughtByTheChecksums) {
  auto run = [](uint64_t seed) {
    SimState s = sim_factory_default();
    // A read here puts 3 request and 4 reply bytes on the wire, 56 bits, so about one attempt in
    // nine has a flipped bit: enough for retries, yet ten failures in a row are very unlikely.
    s.faults.bit_error_rate = 0.002;
    s.faults.seed = seed;
    ScreenSession session(s);
    std::vector<uint16_t> values;
    EXPECT_TRUE(session.run("", [&] {
      for (uint16_t a = 0; a < 0x80; ++a) values.push_back(eeprom_read(a, 0x00FF));
    }));
    return std::make_pair(values, session.trace());
  };
  const auto [values, trace] = run(7);
  const SimState clean = sim_factory_default();
  int wrong = 0;
  // Two flips can cancel out in the sum, for example bit 4 set in the high byte and cleared in the
  // low byte, and such an answer is accepted with a wrong value.
  for (uint16_t a = 0; a < 0x80; ++a) wrong += values[a] != clean.eeprom[a];
  EXPECT_LE(wrong, 1) << "an additive checksum misses only a rare pair of flips";
  // Flips on the request show as a refusal, flips on the reply as a bad checksum.
  EXPECT_GT(trace_lines(trace, "< 15").size(), 0u);
  // More request lines than the 128 reads need means that some attempts were repeated.
  EXPECT_GT(trace_lines(trace, "> ").size(), 0x80u);
  EXPECT_EQ(run(7).second, trace) << "the same seed, the same errors";
  EXPECT_NE(run(8).second, trace);
}

TEST(SimFaults, ABitErrorRateOfOneFailsEveryAttempt) {
  SimState s = sim_factory_default();
  // The random fraction stays below 1, so every bit flips. The request 56 02 58 arrives as A9 FD
  // A7, whose sum gives A6, so it is refused, and the refusal 15 itself arrives as EA.
  s.faults.bit_error_rate = 1.0;
  ScreenSession session(s);
  uint16_t value = 0;
  session.run("c", [&] { monitor_read(0x56, 2, value); });
  EXPECT_EQ(value, 0xFFFF);
  EXPECT_EQ(trace_lines(session.trace(), "R "),
            std::vector<std::string>{"R 56 02 ffff gave-up 10"});
}

struct RemainingCase {
  const char* what;
  const char* faults;  // the faults object at start
  const char* keys;    // at the retry prompt of one read of 0x52/0x23
  const char* left;    // the faults object saved afterwards
};

// One read uses up to ten failures per round: 15 - 10 leaves 5 and 12 - 10 leaves 2. The 13 of
// fail_on need an Enter and three more attempts. A good exchange lowers only "after", and
// "unresponsive" is a switch that never counts down. Commands are decimal here: 82 is 0x52 and 35
// is 0x23.
const RemainingCase REMAINING_CASES[] = {
    {"fail_exchanges", R"({"fail_exchanges": 15})", "c", R"({"fail_exchanges": 5})"},
    {"after", R"({"after": 3, "fail_exchanges": 2})", "", R"({"after": 2, "fail_exchanges": 2})"},
    {"unresponsive_for", R"({"unresponsive_for": 12})", "c", R"({"unresponsive_for": 2})"},
    {"fail_on", R"({"fail_on": [{"command": 82, "parameter": 35, "count": 13}]})", "\r",
     R"({"fail_on": [{"command": 82, "parameter": 35, "count": 0}]})"},
    {"unresponsive stays", R"({"unresponsive": true})", "c", R"({"unresponsive": true})"},
};

TEST(SimFaults, TheSavedStateHoldsWhatIsLeft) {
  for (const RemainingCase& c : REMAINING_CASES) {
    SCOPED_TRACE(c.what);
    SimState s = sim_factory_default();
    std::string error;
    ASSERT_TRUE(sim_state_parse(std::string(R"({"faults": )") + c.faults + "}", s, error)) << error;
    ScreenSession session(s);
    ASSERT_TRUE(session.run(c.keys, [&] { eeprom_read(0x123, 0x00FF); }));
    SimState saved = sim_factory_default();
    // Goes through the saved text and back, so the counts must survive serializing as well as be
    // right in memory.
    ASSERT_TRUE(sim_state_parse(sim_state_serialize(session.monitor().state()), saved, error));
    SimState expected = sim_factory_default();
    ASSERT_TRUE(sim_state_parse(std::string(R"({"faults": )") + c.left + "}", expected, error));
    EXPECT_EQ(saved.faults, expected.faults);
  }
}

// ---------------------------------------------------------------------------
// Through the program

TEST(SimStateOfTheProgram, ABadFaultKeyIsRefusedAtStart) {
  BinaryOptions options;
  options.args = {"2"};
  options.state =
      nlohmann::json::parse(R"({"faults": {"fail_on": [{"command": 82, "count": -1}]}})");
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 2);
  // The message names the path of the bad key down to its list index, and the limit is the largest
  // 32-bit unsigned number.
  EXPECT_EQ(run.errors,
            "fq36adj: state file state.json: faults.fail_on[0].count: expected a whole number "
            "from 0 to 4294967295, got -1 (negative)\n");
  EXPECT_TRUE(run.trace.empty()) << "nothing is sent";
}

TEST(SimStateOfTheProgram, TheSavedFileHoldsTheCountsThatAreLeft) {
  BinaryOptions options;
  options.args = {"2"};
  options.input = "\r";
  options.state =
      nlohmann::json::parse(R"({"faults": {"fail_exchanges": 13}, "timing_number": [1, 2]})");
  const BinaryRun run = run_binary(options);
  // Thirteen failures are one round of ten, the Enter from the input, and three more, so the read
  // succeeds on attempt 14.
  EXPECT_EQ(trace_lines(run.trace, "R 56 "), std::vector<std::string>{"R 56 02 000c ok 14"});
  EXPECT_EQ(run.state["faults"]["fail_exchanges"], 0);
  EXPECT_EQ(run.state["timing_number"], nlohmann::json({1, 2})) << "not read: kept whole";
  // The starting state gave no EEPROM, yet all 896 bytes (0x380) are saved.
  EXPECT_EQ(run.state["eeprom"].size(), 896u) << "written whole";
}
