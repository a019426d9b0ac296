// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/fake_serial.h"

#include <algorithm>

// Plays scripted input on a manual clock: arrivals stay sorted by time, a read moves the clock to
// the data, the deadline or the loss of the device, whichever comes first, and a write is kept and
// passed to a callback that may schedule the answer.
void FakeSerial::arrive(uint64_t at_us, std::vector<uint8_t> bytes) {
  auto place = std::upper_bound(chunks_.begin(), chunks_.end(), at_us,
                                [](uint64_t at, const Chunk& chunk) { return at < chunk.at_us; });
  chunks_.insert(place, Chunk{at_us, std::move(bytes)});
}

int FakeSerial::read(uint8_t* into, size_t size, uint64_t deadline_us) {
  const uint64_t next = chunks_.empty() ? UINT64_MAX : chunks_.front().at_us;
  // The loss wins a tie: data due exactly at gone_at_us is not delivered.
  if (std::min(next, deadline_us) >= gone_at_us) {
    clock_us = std::max(clock_us, gone_at_us);
    return -1;
  }
  if (next > deadline_us) {
    clock_us = std::max(clock_us, deadline_us);
    return 0;
  }
  clock_us = std::max(clock_us, next);
  Chunk& chunk = chunks_.front();
  // What does not fit stays in front with its old time, so the next read gets it without waiting.
  const size_t n = std::min(size, chunk.bytes.size());
  std::copy_n(chunk.bytes.begin(), n, into);
  chunk.bytes.erase(chunk.bytes.begin(), chunk.bytes.begin() + n);
  if (chunk.bytes.empty()) chunks_.pop_front();
  return static_cast<int>(n);
}

bool FakeSerial::write(std::span<const uint8_t> bytes) {
  written.emplace_back(bytes.begin(), bytes.end());
  if (on_write) on_write(written.back());
  return true;
}
