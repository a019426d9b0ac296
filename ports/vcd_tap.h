// SPDX-License-Identifier: GPL-2.0-or-later
// The link's three lines as a Value Change Dump (PulseView, GTKWave,
// sigrok-cli): a tap between the link and the installed port operations
// that decodes each write and read into the PC's data line, the monitor's
// clock and the monitor's data line, and stamps each change with its time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/file_replacement.h"
#include "ports/line_recorder.h"
#include "ports/ports.h"

// What a port access says about the lines; false when it is not a line's
// port. Levels are 1 when asserted.
struct VcdDecoder {
  bool (*write)(uint16_t port, uint8_t value, bool& data_out);
  bool (*read)(uint16_t port, uint8_t value, bool& clock, bool& data_in);
};

inline constexpr uint64_t VCD_IDLE_TICKS = 2000;

class VcdTap : public LineRecorder {
 public:
  VcdTap() = default;
  ~VcdTap() override { close(); }
  VcdTap(const VcdTap&) = delete;
  VcdTap& operator=(const VcdTap&) = delete;

  // Starts the file in front of inner. Where the link bounds its waits by the
  // wall clock (hardware) the stamps are microseconds since the start; where
  // it counts reads alone (the simulated monitor) each read is two ticks and
  // a write falls between two reads, so the picture repeats exactly. The
  // three lines start together at time 0; a change is stamped where it
  // happens, a write never at the time of the read before it; a quiet
  // stretch longer than VCD_IDLE_TICKS is shortened to that.
  // With fed, the lines come through lines() instead, stamped by the
  // backend that saw them, in tenths of a microsecond.
  // False with a one-line message.
  bool open(const std::string& path, const PortOps& inner, VcdDecoder decoder, std::string& error,
            bool fed = false);
  void lines(uint64_t at_ns, bool data_out, bool clock, bool data_in) override;
  PortOps port_ops();  // the tap, to install in place of inner
  // False, with "recording F cut short: why" in error, when a write failed.
  bool close(std::string* error = nullptr);
  uint64_t changes() const { return changes_; }

 private:
  void out(uint16_t port, uint8_t value);
  uint8_t in(uint16_t port);
  // A write (line 0) or a read's two lines, at the tap's time.
  void wrote(bool data_out);
  void read(bool clock, bool data_in);
  void note(uint64_t t, int line, bool level);
  void stamp(uint64_t t);
  void put(const char* format, ...) __attribute__((format(printf, 2, 3)));
  uint64_t now();

  // Written beside the file and renamed over it at the close, so a killed
  // run leaves the earlier recording whole.
  FileReplacement replacement_;
  std::FILE* file_ = nullptr;
  std::string path_;
  int write_error_ = 0;  // errno of the first failed write
  PortOps inner_{};
  VcdDecoder decoder_{};
  bool by_clock_ = false;
  bool fed_ = false;
  uint64_t fed_start_ns_ = 0;
  uint64_t start_us_ = 0;
  uint64_t reads_ = 0;
  uint64_t last_read_ = 0;         // the time of the last read
  uint64_t last_ = 0;              // the time of the last event, before shortening
  uint64_t shortened_ = 0;         // ticks taken out of quiet stretches so far
  uint64_t stamped_ = UINT64_MAX;  // the time of the last stamp written
  int levels_[3] = {-1, -1, -1};   // unknown until first seen
  bool started_ = false;           // the initial levels are written
  struct Pending {
    uint64_t t;
    bool level;
  };
  std::vector<Pending> pending_;  // writes before the first read
  uint64_t changes_ = 0;
};
