// SPDX-License-Identifier: GPL-2.0-or-later
// A console that reads a script of bytes and records what the program writes:
// the seam every screen test drives. Keys and lines come from the same
// script, in order, as they do when standard input is a pipe.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "terminal/console.h"
#include "terminal/key_decoder.h"

class ScriptConsole : public ConsoleBackend {
 public:
  explicit ScriptConsole(std::string input = {});

  void feed(const std::string& more) { input_ += more; }
  const std::string& output() const { return output_; }
  void clear_output() { output_.clear(); }
  // Everything written since the last take, flushed or not.
  std::string take_output() {
    flush();
    return std::exchange(output_, {});
  }
  size_t unread() const { return input_.size() - position_; }
  int flushes() const { return flushes_; }

  // The clock starts at 1000 s and moves only when a wait runs to its deadline.
  int64_t clock = 1000;

  void write(std::string_view bytes) override;
  void flush() override;
  int getch() override;
  bool kbhit() override;
  bool input_ended() override { return !kbhit(); }
  bool wait_key_until(int64_t deadline_seconds) override;
  int line_getc() override;
  void discard_begun_line() override;
  int64_t now_seconds() override { return clock; }
  // What a terminal's status row would have shown, in order (the script's
  // screen bytes never hold it), for the tests of the confirmations.
  void status(std::string_view text) override { statuses_.emplace_back(text); }
  const std::vector<std::string>& statuses() const { return statuses_; }

 private:
  int next_byte();  // -1 at the end of the script
  std::string input_;
  size_t position_ = 0;
  std::string output_;
  std::string pending_;  // unflushed output
  std::vector<std::string> statuses_;
  int flushes_ = 0;
  bool line_begun_ = false;
  KeyDecoder decoder_;
};
