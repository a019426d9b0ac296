// SPDX-License-Identifier: GPL-2.0-or-later
// The bridge board's framed protocol over its USB-serial link: the frame
// layout and its CRC, and a receiver that finds whole frames in whatever the
// line delivers (garbage, half frames, bytes of a board that just reset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

// The frame layout, types, limits and the CRC's step are the firmware's own.
// Its header also names BRIDGE_HELLO, BRIDGE_REPLY, BRIDGE_STATUS_OK and the rest.
#include "bridge/protocol.h"

// A frame still incomplete this long after its first byte is dropped. The
// board drops its half frames after BRIDGE_FRAME_TIMEOUT_MS; the host waits
// longer, as a USB adapter may hold bytes back for 16 ms before it sends them.
inline constexpr uint64_t BRIDGE_FRAME_GAP_US = 100000;

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no
// final xor; crc carries it on from bytes before.
uint16_t bridge_crc_of(std::span<const uint8_t> bytes, uint16_t crc = BRIDGE_CRC_INIT);

// A whole frame for the line; the payload must not exceed BRIDGE_MAX_PAYLOAD.
std::vector<uint8_t> bridge_frame(uint8_t type, std::span<const uint8_t> payload);

struct BridgeFrame {
  uint8_t type = 0;
  std::vector<uint8_t> payload;
};

// The USB-serial device as the protocol sees it: bytes in and out, and a clock.
class BridgeSerial {
 public:
  virtual ~BridgeSerial() = default;
  // Bytes that have come, waiting for the first one until deadline_us at most:
  // their number, 0 when none came in time, -1 when the device failed.
  virtual int read(uint8_t* into, size_t size, uint64_t deadline_us) = 0;
  virtual bool write(std::span<const uint8_t> bytes) = 0;
  virtual uint64_t now_us() = 0;
};

class BridgeReceiver {
 public:
  explicit BridgeReceiver(BridgeSerial& serial) : serial_(serial) {}

  // The next frame whose CRC holds, or nothing when none was whole by
  // deadline_us or the device failed (failed() then tells). A deadline
  // already past takes only what has come. With stop_on_skip, also nothing
  // as soon as bytes were passed over (a frame torn on the way).
  std::optional<BridgeFrame> next(uint64_t deadline_us, bool stop_on_skip = false);
  // Drops what has come so far (before a request whose reply must be fresh).
  void clear() { pending_.clear(); }
  bool failed() const { return failed_; }
  uint64_t skipped() const { return skipped_; }  // bytes passed over while hunting

 private:
  struct Arrived {
    uint8_t byte;
    uint64_t at_us;
  };
  std::optional<BridgeFrame> take();

  BridgeSerial& serial_;
  std::deque<Arrived> pending_;
  bool failed_ = false;
  uint64_t skipped_ = 0;
};
