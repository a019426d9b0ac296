// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_bridge.h"

#include <cerrno>
#include <cstring>

#include "link/link.h"
#include "link/running_link.h"
#include "ports/ports.h"

// Plays the board's side of the serial link in memory, so the program's own frames drive a
// simulated monitor. A write to the device gathers bytes until a frame is whole, then handles it
// at once, so the answers are queued before the write returns and later reads drain them.
// Exchanges are numbered from 0 across single requests and runs, and that number picks the faults
// to inject. Time is the fake clock alone, moved by waits, watches and resets.
void FakeBridgeSys::reply(uint8_t type, const std::vector<uint8_t>& payload) {
  const std::vector<uint8_t> frame = bridge_frame(type, payload);
  to_host_.insert(to_host_.end(), frame.begin(), frame.end());
}

// The payload at `at` is a send count, the bytes to send and a reply count; `at` ends past them,
// so a run can call this again for its next exchange. A timeout also returns false, so the caller
// tells a reset by the resets counter.
bool FakeBridgeSys::perform(const std::vector<uint8_t>& payload, size_t& at) {
  const int number = exchanges++;
  const size_t send_count = payload.at(at++);
  const uint8_t* send = &payload.at(at);
  at += send_count;
  const int reply_count = payload.at(at++);
  if (reset_at.count(number)) {
    // The half of a reply, then the greeting of a board that starts afresh.
    const std::vector<uint8_t> half = bridge_frame(0x83, std::vector<uint8_t>{0, 0, 0});
    to_host_.insert(to_host_.end(), half.begin(), half.begin() + 3);
    clock_us += 2 * BRIDGE_FRAME_GAP_US;
    reply(BRIDGE_BOOT, {hello.proto, hello.fw_major, hello.fw_minor, hello.caps, hello.max_payload,
                        hello.f_cpu_mhz});
    level_timeout_us = BRIDGE_LEVEL_TIMEOUT_DEFAULT_US;
    ++resets;
    return false;
  }
  // As if the line had made up a frame the board refused.
  if (error_before.count(number)) reply(BRIDGE_ERROR, {BRIDGE_ERROR_TYPE, 0x10});
  // Queued raw, not as a frame. The last two bytes open a frame without its length, so the real
  // reply's first byte falls where the length would stand.
  if (garbage_before.count(number)) {
    to_host_.insert(to_host_.end(), {0x00, 0xA5, 0x83, 0xFF, 0x13, BRIDGE_SYNC, 0x83});
  }
  // Status, bytes sent, bytes received, then the received bytes: three sent and four received give
  // OK, 3, 4 and the four bytes. The first failure ends both loops, and the counts show how far
  // the exchange got.
  std::vector<uint8_t> result = {BRIDGE_STATUS_OK, 0, 0};
  // The board's byte routines are the link's, on a link of the board's own
  // over the monitor's ports, with the host link's profile and poll limit.
  const Link& host = link_current();
  Link board;
  board.profile = host.profile;
  board.poll_limit = host.poll_limit;
  if (monitor) ports_install(monitor->port_ops());
  for (size_t i = 0; i < send_count && result[0] == BRIDGE_STATUS_OK; ++i) {
    if (!monitor || link_send_byte(send[i]) < 0) {
      result[0] = BRIDGE_STATUS_SEND_TIMEOUT;
    } else {
      ++result[1];
    }
  }
  for (int i = 0; i < reply_count && result[0] == BRIDGE_STATUS_OK; ++i) {
    const int byte = link_receive_byte();
    if (byte < 0) {
      result[0] = BRIDGE_STATUS_RECEIVE_TIMEOUT;
    } else {
      result.push_back(static_cast<uint8_t>(byte));
      ++result[2];
    }
  }
  // The monitor has already carried out the exchange here, so a torn or lost reply hides only the
  // result, and a run still goes on to its next exchange.
  if (reply_torn.count(number)) {
    const std::vector<uint8_t> frame = bridge_frame(BRIDGE_EXCHANGE | BRIDGE_REPLY, result);
    to_host_.insert(to_host_.end(), frame.begin() + 1, frame.end());
  } else if (!reply_lost.count(number)) {
    reply(BRIDGE_EXCHANGE | BRIDGE_REPLY, result);
  }
  return result[0] == BRIDGE_STATUS_OK;
}

void FakeBridgeSys::handle(uint8_t type, const std::vector<uint8_t>& payload) {
  // Recorded before the silent check, so a test can count requests that got no answer.
  requests.push_back(type);
  if (silent) return;
  switch (type) {
    case BRIDGE_HELLO:
      reply(BRIDGE_HELLO | BRIDGE_REPLY, {hello.proto, hello.fw_major, hello.fw_minor, hello.caps,
                                          hello.max_payload, hello.f_cpu_mhz});
      break;
    case BRIDGE_SETTINGS:
      // Four bytes, lowest first: 10 27 00 00 in hex is 10000 microseconds.
      level_timeout_us = payload[0] | payload[1] << 8 | payload[2] << 16 | payload[3] << 24;
      reply(BRIDGE_SETTINGS | BRIDGE_REPLY, payload);
      break;
    case BRIDGE_EXCHANGE: {
      size_t at = 0;
      perform(payload, at);
      break;
    }
    case BRIDGE_RUN: {
      size_t at = 1;
      int done = 0;
      bool going = true;
      while (going && done < payload[0]) {
        const int resets_before = resets;
        going = perform(payload, at);
        if (resets != resets_before) return;  // no end of run from a board that reset
        // The exchange that failed is counted too: if the second of three times out, the run
        // reports 2.
        ++done;
      }
      reply(BRIDGE_RUN | BRIDGE_REPLY, {static_cast<uint8_t>(done)});
      break;
    }
    case BRIDGE_WATCH: {
      // The window comes in milliseconds, low byte first. With 500 ms and 20 polls per millisecond
      // the answer holds 10000 polls and 500000 microseconds, while the edge counts stay as set
      // whatever the window.
      const uint32_t window_us = (payload[0] | payload[1] << 8) * 1000u;
      std::vector<uint8_t> out = {watch_levels};
      const uint32_t polls = watch_polls_per_ms * (window_us / 1000);
      for (uint32_t v : {watch_clock_edges, watch_data_edges, polls, window_us}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
      }
      clock_us += window_us;
      reply(BRIDGE_WATCH | BRIDGE_REPLY, out);
      break;
    }
    case BRIDGE_PING:
      if (hello.caps & BRIDGE_CAP_PING) {
        reply(BRIDGE_PING | BRIDGE_REPLY, payload);
        break;
      }
      [[fallthrough]];
    default:
      reply(BRIDGE_ERROR, {2, type});
  }
}

ssize_t FakeBridgeSys::write(int fd, const void* bytes, size_t size) {
  // The link log and the files go to disk; only the device is the board.
  if (fd != device_fd) return FakeSys::write(fd, bytes, size);
  const auto* b = static_cast<const uint8_t*>(bytes);
  from_host_.insert(from_host_.end(), b, b + size);
  // The program writes whole frames.
  const size_t overhead = BRIDGE_FRAME_OVERHEAD;
  // The length byte can be read only once the overhead's worth of bytes is there. An incomplete
  // frame waits for the next write, and several frames in one write are answered in order.
  while (from_host_.size() >= overhead && from_host_.size() >= overhead + from_host_[2]) {
    const size_t length = from_host_[2];
    std::vector<uint8_t> payload(from_host_.begin() + 3, from_host_.begin() + 3 + length);
    const uint8_t type = from_host_[1];
    from_host_.erase(from_host_.begin(), from_host_.begin() + overhead + length);
    handle(type, payload);
  }
  return static_cast<ssize_t>(size);
}

ssize_t FakeBridgeSys::read(int, void* into, size_t size) {
  // An empty queue looks like a non-blocking device with nothing to read, not like end of file.
  if (to_host_.empty()) {
    errno = EAGAIN;
    return -1;
  }
  const size_t n = std::min(size, to_host_.size());
  std::memcpy(into, to_host_.data(), n);
  to_host_.erase(to_host_.begin(), to_host_.begin() + n);
  return static_cast<ssize_t>(n);
}

int FakeBridgeSys::poll_in(int, int timeout_ms) {
  if (!to_host_.empty()) return 1;
  // Nothing will come: the wait passes at once on the fake clock.
  clock_us += static_cast<uint64_t>(timeout_ms) * 1000;
  return 0;
}
