// SPDX-License-Identifier: GPL-2.0-or-later
// A bridge board behind FakeSys's serial device: it takes the frames the
// program writes and answers them as the firmware does, running exchanges on
// a simulated monitor with the link's byte routines, with faults on request.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ports/bridge_link.h"
#include "ports/bridge_protocol.h"
#include "sim/sim_monitor.h"
#include "tests/support/fake_sys.h"

class FakeBridgeSys : public FakeSys {
 public:
  SimMonitor* monitor = nullptr;  // none: every exchange times out at its first byte
  BridgeHello hello{1, 1, 0, 0x03, 255, 16};
  bool silent = false;  // answers nothing
  uint32_t level_timeout_us = BRIDGE_LEVEL_TIMEOUT_DEFAULT_US;
  std::set<int> reset_at;         // exchange numbers (0-based) during which the board resets
  std::set<int> garbage_before;   // exchange numbers whose reply comes after noise and a half frame
  std::set<int> reply_lost;       // exchange numbers whose reply is lost on the way
  std::set<int> reply_torn;       // exchange numbers whose reply loses its first byte
  std::set<int> error_before;     // exchange numbers whose reply comes after an ERROR
  std::vector<uint8_t> requests;  // the type of each frame the program sent
  int exchanges = 0;              // performed by the board
  int resets = 0;
  // A watch's answer: the levels, the edges in any window, the polls per millisecond.
  uint8_t watch_levels = 0x01;
  uint32_t watch_clock_edges = 0, watch_data_edges = 0, watch_polls_per_ms = 0;

  ssize_t read(int fd, void* into, size_t size) override;
  ssize_t write(int fd, const void* bytes, size_t size) override;
  int poll_in(int fd, int timeout_ms) override;

 private:
  void handle(uint8_t type, const std::vector<uint8_t>& payload);
  void reply(uint8_t type, const std::vector<uint8_t>& payload);
  // One exchange from a request's payload at `at`; false when the board reset in it.
  bool perform(const std::vector<uint8_t>& payload, size_t& at);

  std::vector<uint8_t> from_host_;
  std::vector<uint8_t> to_host_;
};
