// SPDX-License-Identifier: GPL-2.0-or-later
// Turns the bytes a terminal sends for a key into the IBM PC's key codes:
// cursor and function keys become 0x00 and the scan code, Backspace 0x08.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

// The IBM PC keyboard's scan codes of the keys the terminal layer acts on
// itself (the line editor, F1); the decoder delivers them after a 0x00.
inline constexpr uint8_t SCAN_F1 = 0x3B;
inline constexpr uint8_t SCAN_HOME = 0x47;
inline constexpr uint8_t SCAN_UP = 0x48;
inline constexpr uint8_t SCAN_LEFT = 0x4B;
inline constexpr uint8_t SCAN_RIGHT = 0x4D;
inline constexpr uint8_t SCAN_END = 0x4F;
inline constexpr uint8_t SCAN_DOWN = 0x50;
inline constexpr uint8_t SCAN_DELETE = 0x53;

class KeyDecoder {
 public:
  // Feeds one byte read from the terminal. more_follows tells whether another
  // byte is already there (or arrived within the short ESC wait): a lone ESC
  // is told from the start of a sequence by it.
  void feed(int byte, bool more_follows);
  // True while a sequence has begun and needs more bytes.
  bool in_sequence() const { return !partial_.empty(); }
  // True when byte would end the begun sequence: nothing need follow it.
  bool completes(int byte) const;
  // Ends a begun sequence that will get no more bytes (its bytes come out as typed).
  void finish();
  bool has_key() const { return !keys_.empty(); }
  int take_key();
  // The i-th key waiting, and whether it is the scan code that follows a
  // 0x00 of the same key (not a key of its own).
  size_t keys_waiting() const { return keys_.size(); }
  int peek_key(size_t i = 0) const { return keys_[i] & ~SECOND_CODE; }
  bool second_code(size_t i = 0) const { return i < keys_.size() && (keys_[i] & SECOND_CODE); }
  // Forgets decoded keys not yet taken and any begun sequence.
  void clear();

 private:
  static constexpr int SECOND_CODE = 0x100;
  void emit_sequence();
  void emit(int byte);
  std::deque<int> keys_;
  std::deque<int> partial_;
};
