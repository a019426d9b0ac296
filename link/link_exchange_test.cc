// SPDX-License-Identifier: GPL-2.0-or-later
// The link over a backend that runs whole exchanges itself: the same
// attempts, log and results as over the bit-level routines.
#include <gtest/gtest.h>

#include <set>

#include "link/eeprom.h"
#include "link/link.h"
#include "link/running_link.h"
#include "ports/link_exchanger.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

// Runs each exchange with the link's own byte routines on the simulated
// monitor, as the bridge board does next to the pins, with faults numbered by
// exchange (0-based, over the whole test).
class BoardLike : public LinkExchanger {
 public:
  std::set<int> corrupt;  // the reply's last byte arrives flipped
  std::set<int> lost;     // performed, but the board resets before it reports
  std::vector<size_t> runs;

  ExchangeResult exchange(const ExchangeRequest& request) override {
    const int number = performed_++;
    ExchangeResult result;
    for (uint8_t byte : request.send) {
      if (link_send_byte(byte) < 0) {
        result.status = ExchangeStatus::send_timeout;
        return result;
      }
      ++result.sent;
    }
    for (int i = 0; i < request.reply_count; ++i) {
      const int byte = link_receive_byte();
      if (byte < 0) return result;
      result.bytes[result.received++] = static_cast<uint8_t>(byte);
    }
    if (lost.count(number)) return ExchangeResult{};
    if (corrupt.count(number)) result.bytes[request.reply_count - 1] ^= 1;
    result.status = ExchangeStatus::ok;
    return result;
  }
  size_t run_capacity(std::span<const ExchangeRequest> requests) const override {
    return std::min<size_t>(requests.size(), 50);
  }
  std::vector<ExchangeResult> run(std::span<const ExchangeRequest> requests) override {
    runs.push_back(requests.size());
    std::vector<ExchangeResult> results;
    for (const ExchangeRequest& request : requests) {
      const bool reset = lost.count(performed_) != 0;
      results.push_back(exchange(request));
      if (reset || results.back().status != ExchangeStatus::ok) break;
    }
    return results;
  }
  std::optional<LineWatch> watch(uint64_t, bool) override { return std::nullopt; }
  std::vector<std::string> probe_lines() override { return {}; }

 private:
  int performed_ = 0;
};

class Installed {
 public:
  explicit Installed(LinkExchanger* exchanger) { link_current().use_exchanger(exchanger); }
  ~Installed() {
    link_current().use_exchanger(nullptr);
    link_set_unattended_retries(-1);
  }
};

std::vector<MonitorCall> eeprom_reads(uint16_t first, int count) {
  std::vector<MonitorCall> calls;
  for (int i = 0; i < count; ++i) {
    const uint16_t a = static_cast<uint16_t>(first + i);
    calls.push_back({false, eeprom_read_command(a), a, 0, false});
  }
  return calls;
}

struct Outcome {
  size_t done = 0;
  std::vector<MonitorCall> calls;
  std::string trace;
  std::array<uint8_t, SIM_EEPROM_SIZE> eeprom{};
};

// A transfer's worth of calls: reads across a page boundary, writes, and
// single calls between them.
Outcome transfer(LinkExchanger* exchanger, std::vector<MonitorCall> calls) {
  ScreenSession session;
  Installed installed(exchanger);
  link_set_unattended_retries(0);
  Outcome outcome;
  session.run("", [&] {
    outcome.done = monitor_calls(calls, [](size_t) { return true; });
    uint16_t value = 0;
    monitor_read(0x56, 2, value);
    std::vector<MonitorCall> writes;
    for (uint16_t a = 0x140; a < 0x150; ++a)
      writes.push_back({true, eeprom_write_command(a), a, 0x5A, false});
    monitor_calls(writes, [](size_t) { return true; });
  });
  outcome.calls = calls;
  outcome.trace = session.trace();
  outcome.eeprom = session.monitor().state().eeprom;
  return outcome;
}

std::vector<std::string> summaries(const std::string& trace) {
  std::vector<std::string> lines = trace_lines(trace, "R ");
  for (const std::string& line : trace_lines(trace, "W ")) lines.push_back(line);
  return lines;
}

TEST(LinkExchanger, WholeExchangesLogAndAnswerAsTheBitLevelLink) {
  BoardLike board;
  const Outcome bits = transfer(nullptr, eeprom_reads(0xE0, 120));
  const Outcome runs = transfer(&board, eeprom_reads(0xE0, 120));
  EXPECT_EQ(runs.done, 120u);
  EXPECT_EQ(runs.trace, bits.trace);
  EXPECT_EQ(runs.eeprom, bits.eeprom);
  for (size_t i = 0; i < 120; ++i) EXPECT_EQ(runs.calls[i].value, bits.calls[i].value);
  EXPECT_EQ(board.runs, (std::vector<size_t>{50, 50, 20, 16}));
}

// A failed exchange in a run takes its further attempts one by one; what the
// board did past it is logged as it went, and the summaries keep their order.
TEST(LinkExchanger, AFailureInARunIsRetriedAndTheAccountStaysInOrder) {
  struct Case {
    const char* what;
    std::set<int> corrupt, lost;
    std::vector<size_t> runs;
    int attempts_logged;
  };
  const Case cases[] = {
      // The board carries on past a reply it does not judge.
      {"bad reply", {7}, {}, {20, 16}, 20 + 1 + 16},
      // The reset ends the run; the rest goes in a new one.
      {"board reset", {}, {7}, {20, 12, 16}, 20 + 16 + 1},
  };
  const Outcome clean = transfer(nullptr, eeprom_reads(0x10, 20));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoardLike board;
    board.corrupt = c.corrupt;
    board.lost = c.lost;
    const Outcome got = transfer(&board, eeprom_reads(0x10, 20));
    EXPECT_EQ(got.done, 20u);
    EXPECT_EQ(board.runs, c.runs);
    std::vector<std::string> expected = summaries(clean.trace);
    expected[7].back() = '2';
    EXPECT_EQ(summaries(got.trace), expected);
    EXPECT_EQ(got.eeprom, clean.eeprom);
    EXPECT_EQ(trace_lines(got.trace, ">").size(), static_cast<size_t>(c.attempts_logged + 1));
  }
}

// Given up in the middle of a run: the calls the board answered past it are
// done (and say so), the count returned stops at the one given up.
TEST(LinkExchanger, AGiveUpInARunLeavesTheCallsPerformedPastItDone) {
  BoardLike board;
  board.corrupt = {7, 20, 21, 22, 23, 24, 25, 26, 27, 28};
  const Outcome got = transfer(&board, eeprom_reads(0x10, 20));
  EXPECT_EQ(got.done, 7u);
  for (size_t i = 0; i < 20; ++i) EXPECT_EQ(got.calls[i].done, i != 7) << i;
  const std::vector<std::string> lines = trace_lines(got.trace, "R ");
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[7], "R 51 17 ffff gave-up 10");
  EXPECT_EQ(lines[8].substr(0, 5), "R 51 ");
}

}  // namespace
