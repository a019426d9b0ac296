// SPDX-License-Identifier: GPL-2.0-or-later
// A scripted USB-serial device for the bridge's protocol: bytes arrive at
// given times on a clock that moves only when a read waits.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "ports/bridge_protocol.h"

class FakeSerial : public BridgeSerial {
 public:
  uint64_t clock_us = 1'000'000;
  uint64_t gone_at_us = UINT64_MAX;           // reads fail from then on
  std::vector<std::vector<uint8_t>> written;  // each write, in order
  // Called with each write (a board's answer is arranged from here).
  std::function<void(const std::vector<uint8_t>&)> on_write;

  void arrive(uint64_t at_us, std::vector<uint8_t> bytes);

  int read(uint8_t* into, size_t size, uint64_t deadline_us) override;
  bool write(std::span<const uint8_t> bytes) override;
  uint64_t now_us() override { return clock_us; }

 private:
  struct Chunk {
    uint64_t at_us;
    std::vector<uint8_t> bytes;
  };
  std::deque<Chunk> chunks_;
};
