// SPDX-License-Identifier: GPL-2.0-or-later
// Where a backend that sees the link's lines itself (the bridge board
// records each exchange's edges) hands them on, for the waveform file.
#pragma once

#include <cstdint>

class LineRecorder {
 public:
  virtual ~LineRecorder() = default;
  // The three lines (1 asserted) as they stood from at_ns on, a time on the
  // backend's own clock that only grows.
  virtual void lines(uint64_t at_ns, bool data_out, bool clock, bool data_in) = 0;
};
