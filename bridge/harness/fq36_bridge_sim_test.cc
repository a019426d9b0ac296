// SPDX-License-Identifier: GPL-2.0-or-later
// The bridge firmware under simavr, spoken to at the protocol level through
// the harness's pseudo-terminal (the test's own, never a real device).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/protocol.h"
#include "ports/bridge_link.h"
#include "sim/sim_state.h"
#include "tests/support/temp_directory.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

struct Frame {
  uint8_t type;
  Bytes payload;
};

Bytes frame_bytes(uint8_t type, const Bytes& payload) {
  Bytes body = {type, static_cast<uint8_t>(payload.size())};
  body.insert(body.end(), payload.begin(), payload.end());
  const uint16_t crc = bridge_crc(body.data(), static_cast<uint16_t>(body.size()));
  Bytes frame = {BRIDGE_SYNC};
  frame.insert(frame.end(), body.begin(), body.end());
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  frame.push_back(static_cast<uint8_t>(crc));
  return frame;
}

Bytes u32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

uint32_t u32_at(const Bytes& b, size_t i) {
  return b[i] | b[i + 1] << 8 | b[i + 2] << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
}

// One exchange as EXCHANGE and RUN carry it.
Bytes exchange_item(const Bytes& send, uint8_t reply_count) {
  Bytes e = {static_cast<uint8_t>(send.size())};
  e.insert(e.end(), send.begin(), send.end());
  e.push_back(reply_count);
  return e;
}

// A RUN's payload: the count, then the exchanges.
Bytes run_of(const std::vector<Bytes>& exchanges) {
  Bytes run = {static_cast<uint8_t>(exchanges.size())};
  for (const Bytes& e : exchanges) run.insert(run.end(), e.begin(), e.end());
  return run;
}

// The link's packets: checksum is the sum of the bytes before it.
Bytes packet(Bytes head) {
  uint8_t sum = 0;
  for (uint8_t b : head) sum = static_cast<uint8_t>(sum + b);
  head.push_back(sum);
  return head;
}

const Bytes CHASSIS_CHECK = packet({0x56, 0x02});
const Bytes CHASSIS_ANSWER = {0x06, 0x00, 0x0C, 0x12};
const Bytes HELLO_PAYLOAD = {BRIDGE_PROTO, BRIDGE_FW_MAJOR, BRIDGE_FW_MINOR, BRIDGE_CAPS, 255, 16};

// The harness and its pseudo-terminal, with a reader that hunts frames as
// every receiver of the protocol must.
class Board {
 public:
  explicit Board(std::vector<std::string> options = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {FQ36_BRIDGE_SIM};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, FQ36_BRIDGE_SIM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string path;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') path += c;
    close(out[0]);
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd_ < 0) return;
    termios t;
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
  ~Board() { stop(); }

  bool ready() const { return fd_ >= 0; }

  // Ends the harness as a technician would (it saves the state file then).
  int stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return status;
  }

  void send_raw(const Bytes& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void send(uint8_t type, const Bytes& payload = {}) { send_raw(frame_bytes(type, payload)); }

  // The next frame whose CRC holds, or nothing within the time.
  std::optional<Frame> next(int timeout_ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (std::optional<Frame> f = take()) return f;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      uint8_t in[512];
      const ssize_t n = read(fd_, in, sizeof in);
      if (n > 0) buffer_.insert(buffer_.end(), in, in + n);
      received_ += n > 0 ? n : 0;
    }
  }

  // The next frame of this type, skipping others (a BOOT still in the pipe).
  std::optional<Frame> next_of(uint8_t type, int timeout_ms = 3000) {
    for (;;) {
      std::optional<Frame> f = next(timeout_ms);
      if (!f || f->type == type) return f;
    }
  }

  Frame request(uint8_t type, const Bytes& payload = {}) {
    send(type, payload);
    std::optional<Frame> f = next();
    EXPECT_TRUE(f) << "no reply to type " << int(type);
    return f.value_or(Frame{0, {}});
  }

  size_t skipped() const { return skipped_; }

 private:
  std::optional<Frame> take() {
    for (;;) {
      while (!buffer_.empty() && buffer_.front() != BRIDGE_SYNC) {
        buffer_.erase(buffer_.begin());
        ++skipped_;
      }
      if (buffer_.size() < 3) return std::nullopt;
      const size_t whole = buffer_[2] + BRIDGE_FRAME_OVERHEAD;
      if (buffer_.size() < whole) return std::nullopt;
      const uint16_t crc = static_cast<uint16_t>(buffer_[whole - 2] << 8 | buffer_[whole - 1]);
      if (bridge_crc(buffer_.data() + 1, static_cast<uint16_t>(whole - 3)) == crc) {
        Frame f{buffer_[1], Bytes(buffer_.begin() + 3, buffer_.begin() + whole - 2)};
        buffer_.erase(buffer_.begin(), buffer_.begin() + whole);
        return f;
      }
      buffer_.erase(buffer_.begin());  // resume at the byte after the bad frame's sync
      ++skipped_;
    }
  }

  pid_t pid_ = 0;
  int fd_ = -1;
  Bytes buffer_;
  size_t received_ = 0;
  size_t skipped_ = 0;
};

// A board that has said BOOT, with the level time-out short enough that a
// silent monitor costs little.
void boot(Board& board, uint32_t level_timeout_us = 0) {
  ASSERT_TRUE(board.ready());
  std::optional<Frame> f = board.next_of(BRIDGE_BOOT);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->payload, HELLO_PAYLOAD);
  if (level_timeout_us) {
    Frame s = board.request(BRIDGE_SETTINGS, u32(level_timeout_us));
    ASSERT_EQ(s.type, BRIDGE_SETTINGS | BRIDGE_REPLY);
    ASSERT_EQ(u32_at(s.payload, 0), level_timeout_us);
  }
}

Bytes exchange_reply(uint8_t status, uint8_t sent, const Bytes& received) {
  Bytes r = {status, sent, static_cast<uint8_t>(received.size())};
  r.insert(r.end(), received.begin(), received.end());
  return r;
}

}  // namespace

TEST(BridgeFirmware, GreetsAtBootAndOnHello) {
  Board board;
  boot(board);
  Frame f = board.request(BRIDGE_HELLO);
  EXPECT_EQ(f.type, BRIDGE_HELLO | BRIDGE_REPLY);
  EXPECT_EQ(f.payload, HELLO_PAYLOAD);
}

TEST(BridgeFirmware, ExchangeAnswersTheChassisCheck) {
  Board board;
  boot(board);
  Frame f = board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4));
  EXPECT_EQ(f.type, BRIDGE_EXCHANGE | BRIDGE_REPLY);
  EXPECT_EQ(f.payload, exchange_reply(BRIDGE_STATUS_OK, 3, CHASSIS_ANSWER));
}

struct TimeoutCase {
  const char* what;
  std::vector<std::string> options;
  Bytes send;
  uint8_t reply_count;
  Bytes reply;  // the EXCHANGE reply's payload
};

// Every wait ends at the level time-out: the reply says where.
const TimeoutCase TIMEOUT_CASES[] = {
    {"a monitor that never clocks",
     {"--unresponsive"},
     CHASSIS_CHECK,
     4,
     exchange_reply(BRIDGE_STATUS_SEND_TIMEOUT, 0, {})},
    {"a byte that is no request: no answer",
     {},
     {0x00},
     4,
     exchange_reply(BRIDGE_STATUS_RECEIVE_TIMEOUT, 1, {})},
    {"more reply bytes asked than the monitor sends",
     {},
     CHASSIS_CHECK,
     5,
     exchange_reply(BRIDGE_STATUS_RECEIVE_TIMEOUT, 3, CHASSIS_ANSWER)},
    {"a write, acknowledged",
     {},
     packet({0x10, 0x03, 0x00, 0x55}),
     1,
     exchange_reply(BRIDGE_STATUS_OK, 5, {0x06})},
};

TEST(BridgeFirmware, ExchangeReportsWhereItTimedOut) {
  for (const TimeoutCase& c : TIMEOUT_CASES) {
    Board board(c.options);
    boot(board, 2000);
    Frame f = board.request(BRIDGE_EXCHANGE, exchange_item(c.send, c.reply_count));
    EXPECT_EQ(f.payload, c.reply) << c.what;
  }
}

TEST(BridgeFirmware, RunStreamsEachExchangeThenItsCount) {
  TempDirectory dir;
  SimState state = sim_factory_default();
  for (int i = 0; i < 8; ++i) state.eeprom[0x40 + i] = static_cast<uint8_t>(0xA0 + i);
  std::string error;
  ASSERT_TRUE(sim_state_save(dir.path() + "/state.json", state, error)) << error;
  Board board({"--sim-state=" + dir.path() + "/state.json"});
  boot(board);
  // Eight EEPROM reads, a write of one of them, and the read that sees it.
  std::vector<Bytes> exchanges;
  for (uint8_t i = 0; i < 8; ++i) {
    exchanges.push_back(exchange_item(packet({0x51, static_cast<uint8_t>(0x40 + i)}), 4));
  }
  exchanges.push_back(exchange_item(packet({0x11, 0x40, 0x00, 0x5A}), 1));
  exchanges.push_back(exchange_item(packet({0x51, 0x40}), 4));
  board.send(BRIDGE_RUN, run_of(exchanges));
  for (uint8_t i = 0; i < 8; ++i) {
    std::optional<Frame> f = board.next();
    ASSERT_TRUE(f);
    const uint8_t v = static_cast<uint8_t>(0xA0 + i);
    EXPECT_EQ(f->payload, exchange_reply(0, 3, {0x06, 0x00, v, static_cast<uint8_t>(0x06 + v)}));
  }
  std::optional<Frame> write = board.next();
  ASSERT_TRUE(write);
  EXPECT_EQ(write->payload, exchange_reply(0, 5, {0x06}));
  std::optional<Frame> read = board.next();
  ASSERT_TRUE(read);
  EXPECT_EQ(read->payload, exchange_reply(0, 3, {0x06, 0x00, 0x5A, 0x60}));
  std::optional<Frame> done = board.next();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->type, BRIDGE_RUN | BRIDGE_REPLY);
  EXPECT_EQ(done->payload, Bytes{10});
  // The state file gets what the monitor holds at the end.
  ASSERT_EQ(board.stop(), 0);
  SimState saved;
  ASSERT_TRUE(sim_state_load(dir.path() + "/state.json", saved, error)) << error;
  EXPECT_EQ(saved.eeprom[0x40], 0x5A);
}

TEST(BridgeFirmware, RunStopsAfterTheFirstFailedExchange) {
  Board board({"--unresponsive"});
  boot(board, 1000);
  board.send(BRIDGE_RUN, run_of(std::vector<Bytes>(3, exchange_item(CHASSIS_CHECK, 4))));
  std::optional<Frame> f = board.next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->payload, exchange_reply(BRIDGE_STATUS_SEND_TIMEOUT, 0, {}));
  std::optional<Frame> done = board.next();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->type, BRIDGE_RUN | BRIDGE_REPLY);
  EXPECT_EQ(done->payload, Bytes{1});
}

struct RefusalCase {
  const char* what;
  uint8_t type;
  Bytes payload;
  uint8_t code;
};

const RefusalCase REFUSAL_CASES[] = {
    {"an unknown type", 0x10, {}, BRIDGE_ERROR_TYPE},
    {"a reply's type", BRIDGE_HELLO | BRIDGE_REPLY, {}, BRIDGE_ERROR_TYPE},
    {"HELLO with a payload", BRIDGE_HELLO, {0}, BRIDGE_ERROR_LENGTH},
    {"a level time-out of 0", BRIDGE_SETTINGS, u32(0), BRIDGE_ERROR_LENGTH},
    {"a level time-out over a minute", BRIDGE_SETTINGS, u32(60'000'001), BRIDGE_ERROR_LENGTH},
    {"SETTINGS too short", BRIDGE_SETTINGS, {1, 0, 0}, BRIDGE_ERROR_LENGTH},
    {"nothing to send", BRIDGE_EXCHANGE, {0, 4}, BRIDGE_ERROR_LENGTH},
    // Its counts would be read from the CRC bytes behind it.
    {"an EXCHANGE without payload", BRIDGE_EXCHANGE, {}, BRIDGE_ERROR_LENGTH},
    {"33 bytes to send", BRIDGE_EXCHANGE, exchange_item(Bytes(33, 0x55), 0), BRIDGE_ERROR_LENGTH},
    {"33 bytes to receive", BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 33), BRIDGE_ERROR_LENGTH},
    {"EXCHANGE one byte short", BRIDGE_EXCHANGE, {3, 0x56, 0x02, 0x58}, BRIDGE_ERROR_LENGTH},
    {"a run of none", BRIDGE_RUN, {0}, BRIDGE_ERROR_LENGTH},
    {"a RUN without payload", BRIDGE_RUN, {}, BRIDGE_ERROR_LENGTH},
    {"a run of 2 with one exchange", BRIDGE_RUN, {2, 3, 0x56, 0x02, 0x58, 4}, BRIDGE_ERROR_LENGTH},
    {"a run with bytes after its last",
     BRIDGE_RUN,
     {1, 3, 0x56, 0x02, 0x58, 4, 0},
     BRIDGE_ERROR_LENGTH},
    {"a watch of 0 ms", BRIDGE_WATCH, {0, 0, 1}, BRIDGE_ERROR_LENGTH},
    {"a watch of 2001 ms", BRIDGE_WATCH, {0xD1, 0x07, 1}, BRIDGE_ERROR_LENGTH},
    {"a data level of 2", BRIDGE_WATCH, {10, 0, 2}, BRIDGE_ERROR_LENGTH},
    {"a recording neither on nor off", BRIDGE_CAPTURE, {2}, BRIDGE_ERROR_LENGTH},
    {"EDGES past the recording", BRIDGE_EDGES, {1, 0}, BRIDGE_ERROR_LENGTH},
};

TEST(BridgeFirmware, RefusesMalformedRequestsWithAnError) {
  Board board;
  boot(board);
  for (const RefusalCase& c : REFUSAL_CASES) {
    Frame f = board.request(c.type, c.payload);
    EXPECT_EQ(f.type, BRIDGE_ERROR) << c.what;
    EXPECT_EQ(f.payload, (Bytes{c.code, c.type})) << c.what;
  }
  // None of them was half done: the monitor saw no request.
  Frame f = board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4));
  EXPECT_EQ(f.payload, exchange_reply(0, 3, CHASSIS_ANSWER));
}

TEST(BridgeFirmware, SettingsAcceptTheWholeRange) {
  Board board;
  boot(board);
  for (uint32_t us : {1u, 100'000u, 60'000'000u}) {
    Frame f = board.request(BRIDGE_SETTINGS, u32(us));
    EXPECT_EQ(f.type, BRIDGE_SETTINGS | BRIDGE_REPLY);
    EXPECT_EQ(f.payload, u32(us));
  }
}

struct NoiseCase {
  const char* what;
  Bytes before;  // sent just ahead of a good HELLO
};

const NoiseCase NOISE_CASES[] = {
    {"line noise", {0x00, 0xFF, 0x13, 0x5A}},
    {"a frame whose CRC fails", {0xA5, 0x01, 0x00, 0x12, 0x34}},
    {"a stray sync", {0xA5}},
    // Its length swallows the HELLO; it is dropped after 20 ms and the hunt
    // goes back to the byte after its sync.
    {"a half frame", {0xA5, 0x03, 0x10, 0x01}},
    {"a corrupted copy of the HELLO", {0xA5, 0x01, 0x00, 0x00, 0x00}},
};

TEST(BridgeFirmware, FindsTheNextFrameAfterNoise) {
  Board board;
  boot(board);
  for (const NoiseCase& c : NOISE_CASES) {
    Bytes bytes = c.before;
    const Bytes hello = frame_bytes(BRIDGE_HELLO, {});
    bytes.insert(bytes.end(), hello.begin(), hello.end());
    board.send_raw(bytes);
    std::optional<Frame> f = board.next();
    ASSERT_TRUE(f) << c.what;
    EXPECT_EQ(f->type, BRIDGE_HELLO | BRIDGE_REPLY) << c.what;
    // Exactly one answer: the noise itself got none.
    EXPECT_FALSE(board.next(100)) << c.what;
  }
}

TEST(BridgeFirmware, WatchCountsWhatTheLinesDo) {
  Board board;
  boot(board);
  // At rest the monitor holds its clock and data asserted and never clocks.
  Frame rest = board.request(BRIDGE_WATCH, {100, 0, 1});
  ASSERT_EQ(rest.type, BRIDGE_WATCH | BRIDGE_REPLY);
  ASSERT_EQ(rest.payload.size(), size_t{BRIDGE_WATCH_REPLY_LENGTH});
  EXPECT_EQ(rest.payload[0], BRIDGE_LEVEL_DATA_OUT | BRIDGE_LEVEL_CLOCK | BRIDGE_LEVEL_DATA_IN);
  EXPECT_EQ(u32_at(rest.payload, 1), 0u);
  EXPECT_EQ(u32_at(rest.payload, 5), 0u);
  EXPECT_GE(u32_at(rest.payload, 13), 100'000u);
  EXPECT_LT(u32_at(rest.payload, 13), 101'000u);
  // Polls: at least one every few microseconds.
  EXPECT_GT(u32_at(rest.payload, 9), 100'000u / 10);
  // Data held negated looks like a request beginning: the monitor clocks in
  // one byte (eight clock pulses) and then gives up on it.
  Frame pulled = board.request(BRIDGE_WATCH, {100, 0, 0});
  EXPECT_EQ(pulled.payload[0], BRIDGE_LEVEL_CLOCK | BRIDGE_LEVEL_DATA_IN);
  EXPECT_EQ(u32_at(pulled.payload, 1), 16u);
  EXPECT_EQ(u32_at(pulled.payload, 5), 0u);
}

TEST(BridgeFirmware, WatchSeesASilentMonitorStandStill) {
  Board board({"--unresponsive"});
  boot(board);
  Frame f = board.request(BRIDGE_WATCH, {50, 0, 0});
  EXPECT_EQ(u32_at(f.payload, 1), 0u);
}

TEST(BridgeFirmware, AResetMidRunSaysBootAndWorksOn) {
  Board board({"--reset-after=3"});
  boot(board, 5000);
  const Bytes run = run_of(std::vector<Bytes>(6, exchange_item(CHASSIS_CHECK, 4)));
  board.send(BRIDGE_RUN, run);
  for (int i = 0; i < 3; ++i) {
    std::optional<Frame> f = board.next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->payload, exchange_reply(0, 3, CHASSIS_ANSWER));
  }
  // The fourth was in flight: no reply for it and no count, a BOOT instead.
  std::optional<Frame> f = board.next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, BRIDGE_BOOT);
  EXPECT_EQ(f->payload, HELLO_PAYLOAD);
  // It works on as before: the run again, whole.
  board.send(BRIDGE_RUN, run);
  for (int i = 0; i < 6; ++i) {
    std::optional<Frame> e = board.next();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, BRIDGE_EXCHANGE | BRIDGE_REPLY);
  }
  std::optional<Frame> done = board.next();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, Bytes{6});
}

TEST(BridgeHarness, GarbageOptionPutsNoiseBeforeFrames) {
  Board board({"--garbage-every=1"});
  boot(board);
  Frame f = board.request(BRIDGE_HELLO);
  EXPECT_EQ(f.type, BRIDGE_HELLO | BRIDGE_REPLY);
  EXPECT_GT(board.skipped(), 0u);
}

TEST(BridgeHarness, UsbDelayOptionDelaysEachRoundTrip) {
  Board board({"--usb-delay-us=20000"});
  boot(board);
  const auto start = std::chrono::steady_clock::now();
  Frame f = board.request(BRIDGE_HELLO);
  EXPECT_EQ(f.type, BRIDGE_HELLO | BRIDGE_REPLY);
  // Simulated time keeps within a millisecond of the wall clock either way.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(18));
}

// Also with the monitor clocking so fast that no wait runs out its polls.
class RequestDuringARun : public ::testing::TestWithParam<const char*> {};

TEST_P(RequestDuringARun, IsKeptAndAnsweredAfterIt) {
  Board board({GetParam()});
  boot(board);
  // A second run behind the first: more bytes than the UART itself holds.
  const Bytes run =
      frame_bytes(BRIDGE_RUN, run_of(std::vector<Bytes>(3, exchange_item(CHASSIS_CHECK, 4))));
  Bytes both = run;
  both.insert(both.end(), run.begin(), run.end());
  board.send_raw(both);
  std::vector<uint8_t> types;
  for (int i = 0; i < 8; ++i) {
    std::optional<Frame> f = board.next();
    ASSERT_TRUE(f) << "after " << types.size() << " frames";
    types.push_back(f->type);
    if (f->type == 0x83) {
      EXPECT_EQ(f->payload, exchange_reply(0, 3, CHASSIS_ANSWER));
    }
  }
  EXPECT_EQ(types, (std::vector<uint8_t>{0x83, 0x83, 0x83, 0x84, 0x83, 0x83, 0x83, 0x84}));
}

INSTANTIATE_TEST_SUITE_P(BridgeFirmware, RequestDuringARun,
                         ::testing::Values("--clock-hz=10000", "--clock-hz=50000",
                                           "--clock-hz=5000", "--clock-hz=20000",
                                           "--clock-hz=12000"));

TEST(BridgeFirmware, WaitsTheLevelTimeOutItWasGiven) {
  for (uint32_t us : {20'000u, 200'000u}) {
    Board board({"--unresponsive"});
    boot(board, us);
    const auto start = std::chrono::steady_clock::now();
    Frame f = board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4));
    EXPECT_EQ(f.payload, exchange_reply(BRIDGE_STATUS_SEND_TIMEOUT, 0, {}));
    // The board's time keeps within a millisecond of the wall clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(us - 1000));
  }
}

// While it works on a request longer than a moment, the board says ALIVE
// every quarter second, so that the host can tell it from a stopped one.
TEST(BridgeFirmware, SaysAliveWhileItWorks) {
  struct Case {
    const char* what;
    uint8_t type;
    Bytes payload;
  };
  const Case cases[] = {
      {"an exchange waiting on a silent monitor", BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4)},
      {"a watch of a second", BRIDGE_WATCH, {0xE8, 0x03, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Board board({"--unresponsive"});
    boot(board, 1'100'000);
    board.send(c.type, c.payload);
    auto last = std::chrono::steady_clock::now();
    bool alive = false;
    for (;;) {
      std::optional<Frame> f = board.next(2000);
      ASSERT_TRUE(f);
      const auto now = std::chrono::steady_clock::now();
      // A quarter second; never as long as the host takes for a stopped board.
      EXPECT_LT(now - last, std::chrono::microseconds(BRIDGE_SILENT_US));
      last = now;
      if (f->type == (c.type | BRIDGE_REPLY)) break;
      EXPECT_EQ(f->type, BRIDGE_ALIVE);
      EXPECT_EQ(f->payload, Bytes{});
      alive = true;
    }
    EXPECT_TRUE(alive);
  }
}

TEST(BridgeHarness, FirmwareVersionOptionChangesTheGreetings) {
  Board board({"--firmware-version=2.7"});
  ASSERT_TRUE(board.ready());
  Bytes other = HELLO_PAYLOAD;
  other[1] = 2;
  other[2] = 7;
  std::optional<Frame> boot = board.next_of(BRIDGE_BOOT);
  ASSERT_TRUE(boot);
  EXPECT_EQ(boot->payload, other);
  EXPECT_EQ(board.request(BRIDGE_HELLO).payload, other);
  // Other frames pass as they are.
  EXPECT_EQ(board.request(BRIDGE_SETTINGS, u32(5000)).payload, u32(5000));
}

TEST(BridgeFirmware, ItsWatchdogResetsAHungBoard) {
  Board board({"--hang-after=1"});
  boot(board, 5000);
  EXPECT_EQ(board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4)).payload,
            exchange_reply(0, 3, CHASSIS_ANSWER));
  // Hung now: the HELLO goes unanswered until the watchdog resets the board.
  board.send(BRIDGE_HELLO);
  std::optional<Frame> f = board.next(2000);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->type, BRIDGE_BOOT);
  EXPECT_EQ(board.request(BRIDGE_HELLO).type, BRIDGE_HELLO | BRIDGE_REPLY);
}

// A RUN sent while a WATCH goes on is kept whole and performed after it:
// the watch looks at the UART in every round.
TEST(BridgeFirmware, WatchKeepsARunSentDuringIt) {
  Board board;
  boot(board);
  std::vector<Bytes> reads;
  for (uint8_t i = 0; i < 20; ++i) reads.push_back(exchange_item(packet({0x51, i}), 4));
  Bytes both = frame_bytes(BRIDGE_WATCH, {200, 0, 1});
  const Bytes run = frame_bytes(BRIDGE_RUN, run_of(reads));
  both.insert(both.end(), run.begin(), run.end());
  board.send_raw(both);
  std::optional<Frame> watch = board.next();
  ASSERT_TRUE(watch);
  EXPECT_EQ(watch->type, BRIDGE_WATCH | BRIDGE_REPLY);
  const SimState state = sim_factory_default();
  for (uint8_t i = 0; i < 20; ++i) {
    std::optional<Frame> f = board.next();
    ASSERT_TRUE(f) << "read " << int(i);
    const uint8_t v = state.eeprom[i];
    EXPECT_EQ(f->payload, exchange_reply(0, 3, {0x06, 0x00, v, static_cast<uint8_t>(0x06 + v)}));
  }
  std::optional<Frame> done = board.next();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->payload, Bytes{20});
}

TEST(BridgeFirmware, PingEchoesItsTag) {
  Board board;
  boot(board);
  for (const Bytes& tag : {Bytes{}, Bytes{0x12, 0x34}, Bytes(BRIDGE_PING_MAX, 0xA5)}) {
    Frame f = board.request(BRIDGE_PING, tag);
    EXPECT_EQ(f.type, BRIDGE_PING | BRIDGE_REPLY);
    EXPECT_EQ(f.payload, tag);
  }
  Frame f = board.request(BRIDGE_PING, Bytes(BRIDGE_PING_MAX + 1, 0));
  EXPECT_EQ(f.type, BRIDGE_ERROR);
}

// Levels of the recording: data out, clock, data in.
struct Edge {
  uint64_t ticks;
  uint8_t levels;
};

std::vector<Edge> edges_of(Board& board) {
  std::vector<Edge> edges;
  uint64_t at = 0;
  uint16_t last = 0;
  for (uint16_t first = 0;;) {
    Frame f = board.request(BRIDGE_EDGES,
                            {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)});
    EXPECT_EQ(f.type, BRIDGE_EDGES | BRIDGE_REPLY);
    if (f.payload.size() < BRIDGE_EDGES_HEAD) return edges;
    const uint16_t count = static_cast<uint16_t>(f.payload[0] | f.payload[1] << 8);
    EXPECT_EQ(f.payload[2], 0) << "cut short";
    if (first == 0) last = static_cast<uint16_t>(u32_at(f.payload, 3));
    for (size_t i = BRIDGE_EDGES_HEAD; i + 3 <= f.payload.size(); i += 3) {
      const uint16_t ticks = static_cast<uint16_t>(f.payload[i] | f.payload[i + 1] << 8);
      at += static_cast<uint16_t>(ticks - last);
      last = ticks;
      edges.push_back({at, f.payload[i + 2]});
    }
    first = static_cast<uint16_t>(edges.size());
    if (first >= count) return edges;
  }
}

// The recording of the chassis check, read as the monitor reads it: the PC's
// bits as the clock is asserted while it sends, then the monitor's.
TEST(BridgeFirmware, CaptureRecordsEveryEdgeOfAnExchange) {
  Board board({"--clock-hz=20000"});
  boot(board);
  EXPECT_EQ(board.request(BRIDGE_CAPTURE, {1}).payload, Bytes{1});
  EXPECT_EQ(board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4)).payload,
            exchange_reply(0, 3, CHASSIS_ANSWER));
  const std::vector<Edge> edges = edges_of(board);
  Bytes sent, received;
  int bits = 0;
  uint8_t byte = 0;
  bool clock = true;
  for (const Edge& e : edges) {
    const bool now = e.levels & BRIDGE_LEVEL_CLOCK;
    if (!clock && now) {
      const bool sending = sent.size() < CHASSIS_CHECK.size();
      const bool bit = e.levels & (sending ? BRIDGE_LEVEL_DATA_OUT : BRIDGE_LEVEL_DATA_IN);
      byte = static_cast<uint8_t>(byte >> 1 | (bit ? 0x80 : 0));
      if (++bits == 8) {
        (sending ? sent : received).push_back(byte);
        bits = 0;
      }
    }
    clock = now;
  }
  EXPECT_EQ(sent, CHASSIS_CHECK);
  EXPECT_EQ(received, CHASSIS_ANSWER);
  // 20 kHz: each level 25 us, stamped to the half microsecond.
  ASSERT_GE(edges.size(), 3u);
  for (size_t i = 1; i + 1 < edges.size(); ++i) EXPECT_GE(edges[i].ticks, edges[i - 1].ticks);
  // Recording off: nothing kept.
  EXPECT_EQ(board.request(BRIDGE_CAPTURE, {0}).payload, Bytes{0});
  board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4));
  Frame f = board.request(BRIDGE_EDGES, {0, 0});
  EXPECT_EQ(f.payload.at(0), 0);
}

// The time-out holds to the microsecond, whatever the clock: at 40 kHz the
// monitor rests 30 us between the request and its reply, so a level
// time-out of 20 us ends every chassis check there, and one of 40 us none.
TEST(BridgeFirmware, ALevelTimeOutHoldsToTheMicrosecond) {
  struct Case {
    uint32_t level_timeout_us;
    Bytes reply;
  };
  const Case cases[] = {
      {20, exchange_reply(BRIDGE_STATUS_RECEIVE_TIMEOUT, 3, {})},
      {40, exchange_reply(BRIDGE_STATUS_OK, 3, CHASSIS_ANSWER)},
  };
  Board board({"--clock-hz=40000"});
  boot(board);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level_timeout_us);
    ASSERT_EQ(board.request(BRIDGE_SETTINGS, u32(c.level_timeout_us)).payload,
              u32(c.level_timeout_us));
    for (int i = 0; i < 5; ++i) {
      // The monitor goes on with a reply the board gave up on: let it end.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_EQ(board.request(BRIDGE_EXCHANGE, exchange_item(CHASSIS_CHECK, 4)).payload, c.reply);
    }
  }
}
