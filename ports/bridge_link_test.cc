// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/bridge_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "link/eeprom.h"
#include "link/link.h"
#include "link/running_link.h"
#include "platform/sys.h"
#include "ports/ports.h"
#include "tests/support/fake_bridge.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"

namespace {

std::unique_ptr<LinkBackend> open_bridge(uint32_t timeout_ms, std::string& error) {
  return link_backend_start(*link_backend_named("bridge"), {"/dev/ttyUSB0", "", timeout_ms}, error);
}

int count_of(const std::vector<uint8_t>& types, uint8_t type) {
  return static_cast<int>(std::count(types.begin(), types.end(), type));
}

TEST(BridgeLink, ClaimsTheDeviceRawAtAMegabaudAndPutsItBack) {
  FakeBridgeSys sys;
  cfsetspeed(&sys.settings, B9600);
  sys.settings.c_lflag |= ICANON;
  const termios before = sys.settings;
  FakeSysInstalled installed(sys);
  std::string error;
  auto backend = open_bridge(250, error);
  ASSERT_TRUE(backend) << error;
  EXPECT_EQ(cfgetospeed(&sys.settings), B1000000);
  EXPECT_FALSE(sys.settings.c_lflag & ICANON);
  EXPECT_TRUE(sys.settings.c_cflag & CLOCAL);
  EXPECT_FALSE(sys.settings.c_cflag & CRTSCTS);
  const std::vector<std::string> claim = {"open /dev/ttyUSB0 O_RDWR|O_NOCTTY|O_NONBLOCK|O_CLOEXEC",
                                          "tcgetattr", "TIOCEXCL", "flock LOCK_EX|LOCK_NB"};
  EXPECT_TRUE(std::equal(claim.begin(), claim.end(), sys.calls.begin()));
  // Greeted, then told the level time-out that --timeout gives.
  EXPECT_EQ(sys.requests, (std::vector<uint8_t>{BRIDGE_HELLO, BRIDGE_SETTINGS}));
  EXPECT_EQ(sys.level_timeout_us, 250000u);
  EXPECT_EQ(backend->describe(), "bridge link on /dev/ttyUSB0");
  EXPECT_EQ(&link_current().exchanger(), backend.get());
  link_current().use_exchanger(nullptr);

  EXPECT_TRUE(backend->finish(error));
  EXPECT_EQ(cfgetospeed(&sys.settings), cfgetospeed(&before));
  EXPECT_EQ(sys.settings.c_lflag, before.c_lflag);
  EXPECT_FALSE(sys.device_open);
  EXPECT_EQ(sys.calls.back(), "close");
}

// A board this program cannot speak with is refused at start with one line
// naming what to do.
TEST(BridgeLink, RefusesABoardItCannotSpeakWith) {
  struct Case {
    const char* what;
    uint8_t proto, fw_major;
    bool silent;
    const char* says;
  };
  const Case cases[] = {
      {"another protocol", 2, 2, false,
       "the bridge board on /dev/ttyUSB0 has firmware 2.0 (protocol 2); this program speaks "
       "protocol 1: update it with avrdude -p m328p -c arduino -P /dev/ttyUSB0 -b 115200 -D "
       "-U flash:w:"},
      {"other protocol", 2, 1, false, "has firmware 1.0 (protocol 2)"},
      {"no answer", 1, 1, true,
       "no bridge board answers on /dev/ttyUSB0 (is it plugged in and its firmware flashed? "
       "avrdude -p m328p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeBridgeSys sys;
    sys.hello.proto = c.proto;
    sys.hello.fw_major = c.fw_major;
    sys.silent = c.silent;
    FakeSysInstalled installed(sys);
    std::string error;
    EXPECT_FALSE(open_bridge(100, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("(-b 57600 for the old Nano bootloader), or fq36adj --flash-bridge "
                         "--device=/dev/ttyUSB0"),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_FALSE(sys.device_open) << "put back and let go";
  }
}

// The protocol's number decides, not the firmware's version: a newer
// firmware that speaks protocol 1 is taken, its capabilities as it says.
TEST(BridgeLink, TakesAnyFirmwareThatSpeaksItsProtocol) {
  FakeBridgeSys sys;
  sys.hello.fw_major = 2;
  FakeSysInstalled installed(sys);
  std::string error;
  auto backend = open_bridge(100, error);
  ASSERT_TRUE(backend) << error;
  EXPECT_EQ(backend->probe_lines().at(0).rfind("Bridge:   board firmware 2.0 ", 0), 0u);
  link_current().use_exchanger(nullptr);
  backend->finish(error);
}

TEST(BridgeLink, TheDeviceIsRequired) {
  FakeBridgeSys sys;
  FakeSysInstalled installed(sys);
  std::string error;
  EXPECT_FALSE(link_backend_start(*link_backend_named("bridge"), {}, error));
  EXPECT_EQ(error.rfind("the bridge link needs --device=PATH", 0), 0u) << error;
  EXPECT_TRUE(sys.calls.empty());
}

struct Transfer {
  std::vector<uint16_t> values;
  size_t done = 0;
  std::string trace;
  int runs = 0, exchanges = 0, settings = 0;
};

// The whole EEPROM read as a save does, over the bridge with these faults.
Transfer read_eeprom(const std::function<void(FakeBridgeSys&)>& faults) {
  ScreenSession session;
  FakeBridgeSys sys;
  sys.monitor = &session.monitor();
  faults(sys);
  FakeSysInstalled installed(sys);
  std::string error;
  auto backend = open_bridge(100, error);
  EXPECT_TRUE(backend) << error;
  Transfer transfer;
  if (!backend) return transfer;
  link_set_unattended_retries(0);
  std::vector<MonitorCall> calls;
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) calls.push_back({false, eeprom_read_command(a), a});
  session.run("", [&] { transfer.done = monitor_calls(calls, [](size_t) { return true; }); });
  link_set_unattended_retries(-1);
  link_current().use_exchanger(nullptr);
  for (const MonitorCall& call : calls) transfer.values.push_back(call.value);
  transfer.trace = session.trace();
  transfer.runs = count_of(sys.requests, BRIDGE_RUN);
  transfer.exchanges = count_of(sys.requests, BRIDGE_EXCHANGE);
  transfer.settings = count_of(sys.requests, BRIDGE_SETTINGS);
  EXPECT_TRUE(backend->finish(error));
  return transfer;
}

std::vector<uint16_t> image() {
  const SimState state = sim_factory_default();
  return {state.eeprom.begin(), state.eeprom.begin() + EEPROM_SIZE};
}

TEST(BridgeLink, ASaveGoesInRunsOfFiftyAndSurvivesResetsAndGarbage) {
  struct Case {
    const char* what;
    std::function<void(FakeBridgeSys&)> faults;
    int runs, exchanges, settings;
    int retried;  // the read that needed a second attempt, or -1
  };
  const Case cases[] = {
      // 896 reads of five bytes each: fifty to a run, by the payload's 255 bytes.
      {"clean", [](FakeBridgeSys&) {}, 18, 0, 1, -1},
      {"garbage before replies",
       [](FakeBridgeSys& s) {
         s.garbage_before = {0, 51, 400};
       },
       18, 0, 1, -1},
      // Reads 0-99 done, 100 in doubt and retried alone, the rest in new runs.
      {"board reset in a run", [](FakeBridgeSys& s) { s.reset_at = {100}; }, 19, 1, 2, 100},
      // Replies carry no number: a run short of one is not taken, its first
      // exchange is retried alone and the rest redone.
      {"a reply lost in a run", [](FakeBridgeSys& s) { s.reply_lost = {120}; }, 19, 1, 1, 100},
      // The replies after a torn one would be taken for the exchanges before
      // theirs: with the reset there is no count to tell, so none is taken.
      {"a torn reply, then a reset, in one run",
       [](FakeBridgeSys& s) {
         s.reply_torn = {120};
         s.reset_at = {130};
       },
       19, 1, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Transfer t = read_eeprom(c.faults);
    EXPECT_EQ(t.done, EEPROM_SIZE);
    EXPECT_EQ(t.values, image());
    EXPECT_EQ(t.runs, c.runs);
    EXPECT_EQ(t.exchanges, c.exchanges);
    EXPECT_EQ(t.settings, c.settings) << "settings again after a reset";
    const std::vector<std::string> summaries = trace_lines(t.trace, "R ");
    ASSERT_EQ(summaries.size(), EEPROM_SIZE);
    for (int i = 0; i < static_cast<int>(EEPROM_SIZE); ++i) {
      EXPECT_EQ(summaries[i].back(), i == c.retried ? '2' : '1') << summaries[i];
    }
  }
}

// No monitor behind the board: the link fails as over any other link, ten
// attempts and given up. A board that stops answering is a failure of the
// device, named in the give-up message, once a second of pings went
// unanswered.
TEST(BridgeLink, SilenceIsALinkFailure) {
  for (bool board_silent : {false, true}) {
    SCOPED_TRACE(board_silent ? "board silent" : "no monitor");
    FakeBridgeSys sys;
    FakeSysInstalled installed(sys);
    std::string error;
    auto backend = open_bridge(100, error);
    ASSERT_TRUE(backend) << error;
    sys.silent = board_silent;
    link_set_unattended_retries(0);
    uint16_t value = 0;
    const uint64_t start = sys.clock_us;
    EXPECT_EQ(monitor_read(0x56, 2, value), 1);
    EXPECT_EQ(value, 0xFFFF);
    link_set_unattended_retries(-1);
    link_current().use_exchanger(nullptr);
    EXPECT_EQ(count_of(sys.requests, BRIDGE_EXCHANGE), board_silent ? 1 : 10);
    EXPECT_EQ(ports_device_error(),
              board_silent ? "the bridge board on /dev/ttyUSB0 stopped answering" : "");
    if (board_silent) {
      // The reply's deadline (56 bits at 1 kHz, a level time-out), then a second of pings.
      EXPECT_LT(sys.clock_us - start, 1'300'000u);
    }
    ports_device_error_clear();
    backend->finish(error);
  }
}

// A board that says ALIVE while it works has stopped once a second passes
// with nothing from it, however long the level time-out lets a reply take.
TEST(BridgeLink, ABoardThatSaysAliveIsGivenUpAfterASecondOfSilence) {
  FakeBridgeSys sys;
  sys.hello.caps |= BRIDGE_CAP_PING | BRIDGE_CAP_ALIVE;
  FakeSysInstalled installed(sys);
  std::string error;
  auto backend = open_bridge(60'000, error);
  ASSERT_TRUE(backend) << error;
  sys.silent = true;
  link_set_unattended_retries(0);
  uint16_t value = 0;
  const uint64_t start = sys.clock_us;
  EXPECT_EQ(monitor_read(0x56, 2, value), 1);
  link_set_unattended_retries(-1);
  link_current().use_exchanger(nullptr);
  EXPECT_EQ(ports_device_error(), "the bridge board on /dev/ttyUSB0 stopped answering");
  EXPECT_LT(sys.clock_us - start, 1'100'000u);
  ports_device_error_clear();
  backend->finish(error);
}

// A reply lost on the way, torn or behind an ERROR, costs the attempt but
// not the reply's deadline: the ping after it is answered at once, and the
// reply that comes late is never taken for the next attempt's.
TEST(BridgeLink, ALostReplyIsFoundByAPing) {
  struct Case {
    const char* what;
    std::function<void(FakeBridgeSys&)> fault;
  };
  const Case cases[] = {
      {"a torn reply", [](FakeBridgeSys& s) { s.reply_torn = {1}; }},
      {"an ERROR ahead of the reply", [](FakeBridgeSys& s) { s.error_before = {1}; }},
      {"a torn reply, with PING",
       [](FakeBridgeSys& s) {
         s.reply_torn = {1};
         s.hello.caps |= BRIDGE_CAP_PING;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenSession session;
    FakeBridgeSys sys;
    sys.monitor = &session.monitor();
    c.fault(sys);
    FakeSysInstalled installed(sys);
    std::string error;
    auto backend = open_bridge(100, error);
    ASSERT_TRUE(backend) << error;
    link_set_unattended_retries(0);
    uint16_t chassis = 0, id = 0;
    uint64_t spent = 0;
    session.run("", [&] {
      monitor_read(0x56, 2, chassis);
      const uint64_t start = sys.clock_us;
      monitor_read(0x56, 0, id);
      spent = sys.clock_us - start;
    });
    link_set_unattended_retries(-1);
    link_current().use_exchanger(nullptr);
    EXPECT_EQ(chassis, 12);
    EXPECT_EQ(id, session.monitor().state().id_word);
    const std::vector<std::string> summaries = trace_lines(session.trace(), "R ");
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[1].back(), '2') << summaries[1];
    EXPECT_LT(spent, 100'000u) << "waited for the deadline";
    backend->finish(error);
  }
}

}  // namespace

namespace {

// A board on the far side of a pseudo-terminal this test made: the real
// system calls, termios and poll, with no device in sight.
class PtyBoard {
 public:
  PtyBoard() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(master_, 0);
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    path_ = ptsname(master_);
    thread_ = std::thread([this] { serve(); });
  }
  ~PtyBoard() { stop(); }
  // Waits for the board to see the program let go of the device.
  void stop() {
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  const std::string& path() const { return path_; }
  std::vector<uint8_t> types;  // what the program sent, once the board has stopped

 private:
  void serve() {
    auto serial = bridge_serial_on(platform_sys(), master_);
    BridgeReceiver receiver(*serial);
    // The greeting of a board that the open just reset, then the answers.
    serial->write(bridge_frame(BRIDGE_BOOT, std::vector<uint8_t>{1, 1, 4, 3, 255, 16}));
    while (auto frame = receiver.next(serial->now_us() + 2000000)) {
      types.push_back(frame->type);
      std::vector<uint8_t> payload = frame->payload;
      if (frame->type == BRIDGE_HELLO) payload = {1, 1, 4, 3, 255, 16};
      // The chassis check's answer: ack, 12, and the sum.
      if (frame->type == BRIDGE_EXCHANGE) payload = {0, 3, 4, 0x06, 0x00, 0x0C, 0x12};
      serial->write(bridge_frame(frame->type | BRIDGE_REPLY, payload));
    }
  }

  int master_ = -1;
  std::string path_;
  std::thread thread_;
};

}  // namespace

TEST(BridgeLink, SpeaksWithABoardOverAPseudoTerminal) {
  PtyBoard board;
  const LinkOptions options{board.path(), "", 100};
  std::string error;
  auto backend = link_backend_start(*link_backend_named("bridge"), options, error);
  ASSERT_TRUE(backend) << error;
  EXPECT_EQ(backend->probe_lines().at(0).rfind("Bridge:   board firmware 1.4 ", 0), 0u);
  uint16_t value = 0;
  EXPECT_EQ(monitor_read(0x56, 2, value), 0);
  EXPECT_EQ(value, 12);
  // Claimed: not even this program opens it a second time.
  std::string busy;
  EXPECT_FALSE(link_backend_start(*link_backend_named("bridge"), options, busy));
  EXPECT_NE(busy.find("device busy"), std::string::npos) << busy;
  link_current().use_exchanger(nullptr);
  ports_uninstall();
  EXPECT_TRUE(backend->finish(error));
  backend.reset();
  board.stop();
  EXPECT_EQ(board.types, (std::vector<uint8_t>{BRIDGE_HELLO, BRIDGE_SETTINGS, BRIDGE_EXCHANGE}));
}

namespace {

// A board unplugged under the program: the device answers EIO from then on
// (a pseudo-terminal's other side closed does the same), and the link is told
// it failed, so it names the device instead of retrying in vain.
TEST(BridgeLink, AVanishedDeviceIsTheDeviceFailure) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string path = ptsname(master);
  const int device = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(device, 0);
  close(master);
  ports_device_error_clear();
  auto serial = bridge_serial_on(platform_sys(), device, path);
  uint8_t byte = 0;
  EXPECT_EQ(serial->read(&byte, 1, serial->now_us() + 100000), -1);
  EXPECT_EQ(ports_device_error(), path + ": Input/output error");
  ports_device_error_clear();
  close(device);
}

}  // namespace
