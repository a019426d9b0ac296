#include "platform/key_decoder.h"

#include <array>
#include <string>
#include <string_view>

namespace {

struct KeySequence {
  std::string_view bytes;  // after the ESC
  uint8_t scan;            // IBM PC scan code sent after the 0x00 prefix
};

// xterm and VT220 sequences of the keys an IBM PC keyboard delivers as two codes.
constexpr std::array<KeySequence, 30> SEQUENCES = {{
    {"[A", 0x48},   {"[B", 0x50},   {"[C", 0x4D},   {"[D", 0x4B},   {"OA", 0x48},   {"OB", 0x50},
    {"OC", 0x4D},   {"OD", 0x4B},   {"[H", 0x47},   {"[F", 0x4F},   {"OH", 0x47},   {"OF", 0x4F},
    {"[1~", 0x47},  {"[4~", 0x4F},  {"[2~", 0x52},  {"[3~", 0x53},  {"[5~", 0x49},  {"[6~", 0x51},
    {"OP", 0x3B},   {"OQ", 0x3C},   {"OR", 0x3D},   {"OS", 0x3E},   {"[15~", 0x3F}, {"[17~", 0x40},
    {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44}, {"[23~", 0x85}, {"[24~", 0x86},
}};

constexpr int ESC = 0x1B;

bool sequence_final(int byte) { return (byte >= 0x40 && byte <= 0x7E) && byte != '['; }

}  // namespace

void KeyDecoder::feed(int byte, bool more_follows) {
  if (partial_.empty()) {
    if (byte == ESC && more_follows) {
      partial_.push_back(byte);
    } else {
      keys_.push_back(byte == 0x7F ? 0x08 : byte);
    }
    return;
  }
  partial_.push_back(byte);
  if (partial_.size() == 2) {
    if (byte != '[' && byte != 'O') {
      // ESC followed by an ordinary key: both as typed.
      finish();
    }
    return;
  }
  // ESC O takes exactly one more byte; ESC [ runs to a final byte.
  const bool ss3 = partial_[1] == 'O';
  if (ss3 || sequence_final(byte) || partial_.size() >= 8) emit_sequence();
}

void KeyDecoder::emit_sequence() {
  std::string text;
  for (size_t i = 1; i < partial_.size(); ++i) text.push_back(static_cast<char>(partial_[i]));
  for (const auto& sequence : SEQUENCES) {
    if (sequence.bytes == text) {
      keys_.push_back(0x00);
      keys_.push_back(sequence.scan);
      partial_.clear();
      return;
    }
  }
  // A sequence this keyboard has no key for is dropped rather than typed,
  // so that its letters never act as menu keys.
  partial_.clear();
}

void KeyDecoder::finish() {
  for (int byte : partial_) keys_.push_back(byte == 0x7F ? 0x08 : byte);
  partial_.clear();
}

int KeyDecoder::take_key() {
  int key = keys_.front();
  keys_.pop_front();
  return key;
}
