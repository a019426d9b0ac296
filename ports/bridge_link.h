// SPDX-License-Identifier: GPL-2.0-or-later
// The bridge link (--link=bridge): a small board on a USB-serial device runs
// the link's byte routines next to the monitor's lines and speaks frames with
// this program. BridgeBoard is the protocol's host side over any serial
// device; bridge_backend_open puts it on a real one as a link backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ports/bridge_protocol.h"
#include "ports/line_recorder.h"
#include "ports/link_backend.h"
#include "ports/link_exchanger.h"

// How long the board may take to greet after the open reset it (its boot
// loader waits one or two seconds), and how often it is greeted meanwhile.
inline constexpr uint64_t BRIDGE_GREETING_US = 4000000;
inline constexpr uint64_t BRIDGE_HELLO_EVERY_US = 250000;
// Beyond the longest an exchange can take on the board: the USB round trip.
inline constexpr uint64_t BRIDGE_REPLY_SLACK_US = 250000;
// A reply's deadline: the exchange's bits at the slowest monitor clock the
// link allows for, one level time-out (the monitor's pause before it
// answers), the frames' time on the UART, and this for USB and scheduling.
inline constexpr uint64_t BRIDGE_SLOWEST_CLOCK_HZ = 1000;
inline constexpr uint64_t BRIDGE_REPLY_MARGIN_US = 20000;
// After a deadline passed or a frame came torn: a ping, sent again this
// often, tells a lost frame from a board that stopped answering, which it
// is once none is answered for BRIDGE_SILENT_US; a board that sends ALIVE
// while it works has stopped once it sends nothing for as long.
inline constexpr uint64_t BRIDGE_PING_EVERY_US = 100000;
inline constexpr uint64_t BRIDGE_SILENT_US = 1000000;
// The shortest clock level the board follows (the simulated monitor's at
// 200 kHz, a quarter period): what the probe compares the monitor's with.
inline constexpr double BRIDGE_SHORTEST_LEVEL_US = 1.25;

struct BridgeHello {
  uint8_t proto = 0;
  uint8_t fw_major = 0;
  uint8_t fw_minor = 0;
  uint8_t caps = 0;  // BRIDGE_CAP_*: runs, watches, pings, captures, ALIVE
  uint8_t max_payload = 0;
  uint8_t f_cpu_mhz = 0;
};

class BridgeBoard : public LinkExchanger {
 public:
  BridgeBoard(BridgeSerial& serial, std::string device)
      : serial_(serial), receiver_(serial), device_(std::move(device)) {}

  // Greets the board, checks that it speaks this program's protocol (its
  // firmware's version aside), and applies the level time-out. False with
  // one line.
  bool start(uint32_t level_timeout_us, std::string& error);
  const BridgeHello& hello() const { return hello_; }
  // From now on each exchange is recorded on the board and its edges handed
  // to recorder (one exchange a run, then). False when the board cannot.
  bool record_to(LineRecorder* recorder);
  uint64_t resets_seen() const { return resets_; }  // BOOT frames after the start

  ExchangeResult exchange(const ExchangeRequest& request) override;
  size_t run_capacity(std::span<const ExchangeRequest> requests) const override;
  std::vector<ExchangeResult> run(std::span<const ExchangeRequest> requests) override;
  std::optional<LineWatch> watch(uint64_t duration_us, bool data_out) override;
  bool reads_lines_itself() const override { return true; }
  std::vector<std::string> probe_lines() override;

 private:
  bool send(uint8_t type, std::span<const uint8_t> payload);
  // The frame of that type, passing over stale replies; nothing when none
  // came by the deadline, or an ERROR or BOOT came instead. pinged: a ping
  // went out behind the request, so its answer first means the request was
  // lost on the way.
  std::optional<BridgeFrame> await(uint8_t type, uint64_t deadline_us, bool pinged = false);
  // A request that makes the monitor clock, and a ping behind it where the
  // board has pings: a request lost on the way then costs a round trip, not
  // the reply's deadline. Whether the ping went out, in pinged.
  bool send_with_ping(uint8_t type, std::span<const uint8_t> payload, bool& pinged);
  // Before a request: takes what has come unasked, steps back in line with
  // the board after a reply that never came, and re-applies the settings
  // after a reset. False when the board does not answer.
  bool drain();
  bool resync();
  // Sends a ping (a HELLO to a board that has none): its tag.
  bool send_ping();
  // True when the frame answers the last ping sent.
  bool answers_ping(const BridgeFrame& frame) const;
  void board_reset();
  // When the board counts as stopped if nothing comes: BRIDGE_SILENT_US from
  // now where it sends ALIVE while it works, else never (its replies'
  // deadlines tell).
  uint64_t silent_from_now();
  // Gives the link up, naming the board.
  void stopped_answering();
  bool apply_settings();
  uint64_t longest_us(const ExchangeRequest& request) const;
  // Recording on the board, on or off; the edges of its last exchange.
  struct Edge {
    uint64_t ticks;  // the board's half microseconds
    uint8_t levels;  // BRIDGE_LEVEL_*
  };
  bool capture(bool on);
  std::optional<std::vector<Edge>> edges();
  // The probe's figures from one chassis check recorded on the board.
  std::optional<std::string> timing_line();

  BridgeSerial& serial_;
  BridgeReceiver receiver_;
  std::string device_;
  BridgeHello hello_;
  uint32_t level_timeout_us_ = BRIDGE_LEVEL_TIMEOUT_DEFAULT_US;
  bool settings_lost_ = false;
  bool out_of_step_ = false;  // a reply did not come: later frames may be its
  uint16_t ping_tag_ = 0;
  LineRecorder* recorder_ = nullptr;
  bool capturing_ = false;
  uint64_t resets_ = 0;
};

// A link backend whose exchanges a bridge board runs. The platform's bridge
// link opens the serial device, starts the board on it and keeps it in
// board_; the rest is the same everywhere.
class BridgeBackend : public LinkBackend {
 public:
  // The lines are the board's: the link hands it whole exchanges instead.
  PortOps port_ops() override { return {}; }
  bool exchanges_itself() const override { return true; }
  ExchangeResult exchange(const ExchangeRequest& request) override;
  size_t run_capacity(std::span<const ExchangeRequest> requests) const override;
  std::vector<ExchangeResult> run(std::span<const ExchangeRequest> requests) override;
  std::optional<LineWatch> watch(uint64_t duration_us, bool data_out) override;
  bool reads_lines_itself() const override { return true; }
  std::vector<std::string> probe_lines() override;
  bool attach(uint16_t, uint16_t, std::string&) override { return true; }
  bool record_lines(LineRecorder* recorder) override;

 protected:
  std::unique_ptr<BridgeBoard> board_;
};

class Sys;
// The frames' view of a non-blocking serial descriptor, through sys.
// path names the device in the failure a vanished device gives; empty: none.
std::unique_ptr<BridgeSerial> bridge_serial_on(Sys& sys, int fd, const std::string& path = {});

// The bridge link on options.device (which it needs), through the installed
// system layer: exclusive, raw, 1,000,000 baud, put back at the end.
std::unique_ptr<LinkBackend> bridge_backend_open(const LinkOptions& options, std::string& error);
