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

inline constexpr uint8_t BRIDGE_SYNC = 0xA5;
inline constexpr uint8_t BRIDGE_PROTO = 1;          // the protocol this program speaks
inline constexpr uint8_t BRIDGE_FW_MAJOR = 1;       // the firmware major it speaks with
inline constexpr uint8_t BRIDGE_REPLY = 0x80;       // a reply's type: the request's | this
inline constexpr size_t BRIDGE_FRAME_OVERHEAD = 5;  // sync, type, length, two CRC bytes
inline constexpr size_t BRIDGE_MAX_PAYLOAD = 255;
inline constexpr int BRIDGE_MAX_EXCHANGE_BYTES = 32;  // each way, in one exchange
inline constexpr int BRIDGE_MAX_RUN = 64;             // exchanges in one run
// A frame still incomplete this long after its first byte is dropped.
inline constexpr uint64_t BRIDGE_FRAME_GAP_US = 20000;
inline constexpr uint32_t BRIDGE_DEFAULT_LEVEL_TIMEOUT_US = 100000;  // after a reset
inline constexpr uint32_t BRIDGE_MAX_LEVEL_TIMEOUT_US = 60000000;

enum BridgeType : uint8_t {
  BRIDGE_HELLO = 0x01,
  BRIDGE_SETTINGS = 0x02,
  BRIDGE_EXCHANGE = 0x03,
  BRIDGE_RUN = 0x04,
  BRIDGE_WATCH = 0x05,
  BRIDGE_BOOT = 0x80,  // unsolicited, after every reset; payload as HELLO's reply
  BRIDGE_ERROR = 0xFF,
};

// An exchange's status byte in the board's reply.
enum BridgeStatus : uint8_t {
  BRIDGE_STATUS_OK = 0,
  BRIDGE_STATUS_SEND_TIMEOUT = 1,     // byte `sent` did not go out
  BRIDGE_STATUS_RECEIVE_TIMEOUT = 2,  // byte `received` did not come
};

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final xor.
uint16_t bridge_crc(std::span<const uint8_t> bytes, uint16_t crc = 0xFFFF);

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
  // deadline_us or the device failed (failed() then tells).
  std::optional<BridgeFrame> next(uint64_t deadline_us);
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
