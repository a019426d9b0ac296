// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/key_decoder.h"

#include <array>
#include <string>
#include <string_view>

namespace {

struct KeySequence {
  std::string_view bytes;  // after the ESC
  uint8_t code;            // the scan code, or the character itself
  bool extended;           // sent as 0x00 and the scan code, as an IBM PC delivers it
};

// The sequences of xterm, VT220, rxvt and the Linux console for the keys an
// IBM PC keyboard delivers as two codes, and the application keypad's keys,
// which it delivers as plain characters.
constexpr std::array<KeySequence, 59> SEQUENCES = {{
    // Cursor keys, normal and application mode.
    {"[A", SCAN_UP, true},
    {"[B", SCAN_DOWN, true},
    {"[C", SCAN_RIGHT, true},
    {"[D", SCAN_LEFT, true},
    {"OA", SCAN_UP, true},
    {"OB", SCAN_DOWN, true},
    {"OC", SCAN_RIGHT, true},
    {"OD", SCAN_LEFT, true},
    // Home, End, Insert, Delete, Page Up, Page Down.
    {"[H", SCAN_HOME, true},
    {"OH", SCAN_HOME, true},
    {"[1~", SCAN_HOME, true},
    {"[7~", SCAN_HOME, true},
    {"[F", SCAN_END, true},
    {"OF", SCAN_END, true},
    {"[4~", SCAN_END, true},
    {"[8~", SCAN_END, true},
    {"[2~", 0x52, true},
    {"[3~", SCAN_DELETE, true},
    {"[5~", 0x49, true},
    {"[6~", 0x51, true},
    // F1 to F12.
    {"OP", SCAN_F1, true},
    {"OQ", 0x3C, true},
    {"OR", 0x3D, true},
    {"OS", 0x3E, true},
    {"[11~", SCAN_F1, true},
    {"[12~", 0x3C, true},
    {"[13~", 0x3D, true},
    {"[14~", 0x3E, true},
    {"[[A", SCAN_F1, true},
    {"[[B", 0x3C, true},
    {"[[C", 0x3D, true},
    {"[[D", 0x3E, true},
    {"[[E", 0x3F, true},
    {"[15~", 0x3F, true},
    {"[17~", 0x40, true},
    {"[18~", 0x41, true},
    {"[19~", 0x42, true},
    {"[20~", 0x43, true},
    {"[21~", 0x44, true},
    {"[23~", 0x85, true},
    {"[24~", 0x86, true},
    // Application keypad.
    {"OM", 0x0D, false},
    {"Oj", '*', false},
    {"Ok", '+', false},
    {"Ol", ',', false},
    {"Om", '-', false},
    {"On", '.', false},
    {"Oo", '/', false},
    {"Op", '0', false},
    {"Oq", '1', false},
    {"Or", '2', false},
    {"Os", '3', false},
    {"Ot", '4', false},
    {"Ou", '5', false},
    {"Ov", '6', false},
    {"Ow", '7', false},
    {"Ox", '8', false},
    {"Oy", '9', false},
    {"OX", '=', false},
}};

constexpr int ESC = 0x1B;
constexpr size_t LONGEST_SEQUENCE = 32;  // room for a mouse or a modified-key report

// A CSI sequence ends with a byte from @ to ~; "[" there is the Linux
// console's second introducer of its F1 to F5.
bool sequence_final(int byte) { return (byte >= 0x40 && byte <= 0x7E) && byte != '['; }

}  // namespace

void KeyDecoder::emit(int byte) { keys_.push_back(byte == 0x7F ? 0x08 : byte); }

void KeyDecoder::feed(int byte, bool more_follows) {
  if (partial_.empty()) {
    if (byte == ESC && more_follows) {
      partial_.push_back(byte);
    } else {
      emit(byte);
    }
    return;
  }
  if (partial_.size() == 1) {
    if (byte == ESC) {
      // ESC pressed twice: the first is a key; the second may begin a sequence.
      emit(ESC);
      if (!more_follows) finish();
      return;
    }
    partial_.push_back(byte);
    // ESC followed by an ordinary key (Alt and a key): both as typed.
    if (byte != '[' && byte != 'O') finish();
    return;
  }
  if (byte < 0x20 || byte > 0x7E) {
    // Not part of any sequence: what came before is typed, this byte starts afresh.
    finish();
    feed(byte, more_follows);
    return;
  }
  partial_.push_back(byte);
  // ESC O takes exactly one more byte; ESC [ runs to a final byte.
  const bool ss3 = partial_[1] == 'O';
  if (ss3 || sequence_final(byte) || partial_.size() >= LONGEST_SEQUENCE) emit_sequence();
}

bool KeyDecoder::completes(int byte) const {
  if (partial_.empty() || byte < 0x20 || byte > 0x7E) return false;
  if (partial_.size() == 1) return byte != '[' && byte != 'O';
  return partial_[1] == 'O' || sequence_final(byte) || partial_.size() + 1 >= LONGEST_SEQUENCE;
}

void KeyDecoder::emit_sequence() {
  std::string text;
  for (size_t i = 1; i < partial_.size(); ++i) text.push_back(static_cast<char>(partial_[i]));
  partial_.clear();
  for (const auto& sequence : SEQUENCES) {
    if (sequence.bytes != text) continue;
    if (sequence.extended) {
      keys_.push_back(0x00);
      keys_.push_back(sequence.code | SECOND_CODE);
    } else {
      keys_.push_back(sequence.code);
    }
    return;
  }
  // A sequence this keyboard has no key for (a modified cursor key, a mouse
  // report) is dropped rather than typed, so that its letters never act as
  // menu keys.
}

void KeyDecoder::finish() {
  for (int byte : partial_) emit(byte);
  partial_.clear();
}

int KeyDecoder::take_key() {
  int key = keys_.front() & ~SECOND_CODE;
  keys_.pop_front();
  return key;
}

void KeyDecoder::clear() {
  keys_.clear();
  partial_.clear();
}
