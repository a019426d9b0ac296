// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/script_console.h"

// Serves keys and lines from one scripted byte string through a single read position, and gathers
// written bytes in a buffer that flush() moves to the output. Keys pass through the decoder, which
// may hold one ready, so line_getc() takes that key before it reads further bytes.
ScriptConsole::ScriptConsole(std::string input) : input_(std::move(input)) {}

void ScriptConsole::write(std::string_view bytes) { pending_.append(bytes); }

void ScriptConsole::flush() {
  if (pending_.empty()) return;
  output_ += pending_;
  pending_.clear();
  ++flushes_;
}

int ScriptConsole::next_byte() {
  if (position_ >= input_.size()) return -1;
  // Through unsigned char, byte 0xFF comes out as 255 and not as -1, the end mark.
  return static_cast<unsigned char>(input_[position_++]);
}

int ScriptConsole::getch() {
  while (!decoder_.has_key()) {
    int byte = next_byte();
    if (byte < 0) {
      // No further byte can complete the sequence, so the decoder must finish it before
      // take_key().
      if (!decoder_.in_sequence()) return -1;
      decoder_.finish();
      break;
    }
    decoder_.feed(byte, position_ < input_.size());
  }
  return decoder_.take_key();
}

bool ScriptConsole::kbhit() { return decoder_.has_key() || position_ < input_.size(); }

bool ScriptConsole::wait_key_until(int64_t deadline_seconds) {
  if (kbhit()) return true;
  if (clock < deadline_seconds) clock = deadline_seconds;
  return false;
}

int ScriptConsole::line_getc() {
  // Keys already decoded but not taken belong to the same stream.
  int byte = decoder_.has_key() ? decoder_.take_key() : next_byte();
  if (byte < 0) return -1;
  line_begun_ = byte != '\n';
  return byte;
}

void ScriptConsole::discard_begun_line() {
  if (!line_begun_) return;
  int byte;
  do {
    byte = line_getc();
  } while (byte >= 0 && byte != '\n');
  line_begun_ = false;
}
