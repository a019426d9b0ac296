// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/bridge_protocol.h"

#include <algorithm>

uint16_t bridge_crc_of(std::span<const uint8_t> bytes, uint16_t crc) {
  for (uint8_t byte : bytes) crc = bridge_crc_update(crc, byte);
  return crc;
}

std::vector<uint8_t> bridge_frame(uint8_t type, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(BRIDGE_FRAME_OVERHEAD + payload.size());
  frame[0] = BRIDGE_SYNC;
  frame[1] = type;
  frame[2] = static_cast<uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), frame.begin() + 3);
  const uint16_t crc = bridge_crc_of(std::span(frame).subspan(1, 2 + payload.size()));
  frame[3 + payload.size()] = static_cast<uint8_t>(crc >> 8);
  frame[4 + payload.size()] = static_cast<uint8_t>(crc);
  return frame;
}

// A frame from the front of what has come, hunting past anything that is not
// one; nothing when the front is the start of a frame still incomplete.
std::optional<BridgeFrame> BridgeReceiver::take() {
  while (!pending_.empty()) {
    if (pending_[0].byte != BRIDGE_SYNC) {
      pending_.pop_front();
      ++skipped_;
      continue;
    }
    if (pending_.size() < 3) return std::nullopt;
    const size_t length = pending_[2].byte;
    if (pending_.size() < BRIDGE_FRAME_OVERHEAD + length) return std::nullopt;
    uint8_t head[2] = {pending_[1].byte, pending_[2].byte};
    std::vector<uint8_t> payload(length);
    for (size_t i = 0; i < length; ++i) payload[i] = pending_[3 + i].byte;
    const uint16_t crc = bridge_crc_of(payload, bridge_crc_of(head));
    const uint16_t got =
        static_cast<uint16_t>(pending_[3 + length].byte << 8 | pending_[4 + length].byte);
    if (crc != got) {
      // The 0xA5 was not a frame's: the hunt resumes at the byte after it.
      pending_.pop_front();
      ++skipped_;
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + BRIDGE_FRAME_OVERHEAD + length);
    return BridgeFrame{head[0], std::move(payload)};
  }
  return std::nullopt;
}

std::optional<BridgeFrame> BridgeReceiver::next(uint64_t deadline_us, bool stop_on_skip) {
  failed_ = false;
  const uint64_t skipped_before = skipped_;
  // Past the deadline one more read takes what has come, and no more: a line
  // that never falls quiet must not hold the wait for ever.
  bool read_late = false;
  for (;;) {
    if (auto frame = take()) return frame;
    if (stop_on_skip && skipped_ != skipped_before) return std::nullopt;
    uint64_t wait_until = deadline_us;
    if (!pending_.empty()) {
      const uint64_t stale_at = pending_[0].at_us + BRIDGE_FRAME_GAP_US;
      if (serial_.now_us() >= stale_at) {
        // A half frame (a board reset in the middle of one): hunt past its start.
        pending_.pop_front();
        ++skipped_;
        continue;
      }
      wait_until = std::min(wait_until, stale_at);
    }
    if (read_late) return std::nullopt;
    uint8_t chunk[512];
    const int got = serial_.read(chunk, sizeof chunk, wait_until);
    if (got < 0) {
      failed_ = true;
      return std::nullopt;
    }
    const uint64_t at = serial_.now_us();
    read_late = at >= deadline_us;
    for (int i = 0; i < got; ++i) pending_.push_back({chunk[i], at});
  }
}
