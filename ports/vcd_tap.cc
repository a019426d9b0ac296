// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/vcd_tap.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "files/file_replacement.h"
#include "ports/port_wait.h"

namespace {

struct VcdLine {
  char id;
  const char* name;
};

// In the order of VcdTap::levels_.
constexpr VcdLine LINES[3] = {{'!', "pc_data"}, {'"', "clock"}, {'#', "monitor_data"}};

}  // namespace

bool VcdTap::open(const std::string& path, const PortOps& inner, VcdDecoder decoder,
                  std::string& error, bool fed) {
  close();
  // Only a regular file: a FIFO would hold the open, a device take the lines.
  if (!replacement_.create(path, error)) return false;
  const int fd = dup(replacement_.fd());
  file_ = fd < 0 ? nullptr : fdopen(fd, "w");
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    replacement_.abandon();
    return false;
  }
  path_ = path;
  write_error_ = 0;
  inner_ = inner;
  // A backend that runs its exchanges itself has no lines here: the tap
  // then stands in front of idle ones.
  if (!ports_complete(inner_)) {
    inner_.port_out = [](void*, uint16_t, uint8_t) {};
    inner_.port_in = [](void*, uint16_t) -> uint8_t { return 0xFF; };
    inner_.interrupts_disable = [](void*) {};
    inner_.interrupts_enable = [](void*) {};
  }
  decoder_ = decoder;
  fed_ = fed;
  by_clock_ = !fed && port_wait_limit_us() != 0;
  start_us_ = by_clock_ ? port_wait_now_us() : 0;
  reads_ = last_read_ = last_ = shortened_ = changes_ = 0;
  stamped_ = UINT64_MAX;
  std::fill(std::begin(levels_), std::end(levels_), -1);
  started_ = false;
  pending_.clear();
  put("$comment fq36adj: the link's lines, 1 asserted; %s $end\n"
      "$timescale %s $end\n$scope module link $end\n",
      fed         ? "recorded by the bridge board"
      : by_clock_ ? "stamped by the clock"
                  : "two ticks per read of the lines, writes between",
      fed ? "100 ns" : "1 us");
  for (const VcdLine& line : LINES) put("$var wire 1 %c %s $end\n", line.id, line.name);
  put("$upscope $end\n$enddefinitions $end\n");
  return true;
}

void VcdTap::put(const char* format, ...) {
  va_list args;
  va_start(args, format);
  if (std::vfprintf(file_, format, args) < 0 && !write_error_) write_error_ = errno ? errno : EIO;
  va_end(args);
}

bool VcdTap::close(std::string* error) {
  if (!file_) return true;
  // The last stamp marks where the recording ends.
  if (stamped_ != UINT64_MAX) stamp(std::max(now(), last_) + 1);
  if (std::fflush(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  if (std::fclose(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  file_ = nullptr;
  // What was recorded replaces the earlier file, even when cut short.
  std::string why;
  if (!replacement_.commit(why)) {
    if (error) *error = why;
    return false;
  }
  if (!write_error_) return true;
  if (error) *error = "recording " + path_ + " cut short: " + std::strerror(write_error_);
  return false;
}

uint64_t VcdTap::now() {
  if (fed_) return last_;
  return by_clock_ ? port_wait_now_us() - start_us_ : 2 * reads_;
}

// Writes the stamp for raw time t, taking out what quiet stretches have
// lasted beyond VCD_IDLE_TICKS; stamps only grow.
void VcdTap::stamp(uint64_t t) {
  t = std::max(t, last_);
  if (t - last_ > VCD_IDLE_TICKS) shortened_ += t - last_ - VCD_IDLE_TICKS;
  last_ = t;
  const uint64_t shown = t - shortened_;
  if (shown == stamped_) return;
  put("#%llu\n", static_cast<unsigned long long>(shown));
  stamped_ = shown;
}

void VcdTap::note(uint64_t t, int line, bool level) {
  if (levels_[line] == level) return;
  stamp(t);
  put("%d%c\n", level ? 1 : 0, LINES[line].id);
  ++changes_;
  levels_[line] = level;
}

void VcdTap::wrote(bool data_out) {
  if (!file_) return;
  // After the read it follows, never at its time: a decoder sampling the
  // data on that read's clock edge must see the level from before.
  const uint64_t t = by_clock_ ? std::max(now(), last_read_ + 1) : 2 * reads_ + 1;
  if (!started_) {
    if (levels_[0] < 0)
      levels_[0] = data_out;
    else
      pending_.push_back({t, data_out});
    return;
  }
  note(t, 0, data_out);
}

void VcdTap::lines(uint64_t at_ns, bool data_out, bool clock, bool data_in) {
  if (!file_ || !fed_) return;
  if (!started_) {
    fed_start_ns_ = at_ns;
    levels_[0] = data_out;
    read(clock, data_in);
    return;
  }
  // Each event after the one before: the board stamps to half a microsecond,
  // and a change of data out may follow the clock's edge within it.
  const uint64_t t = std::max((at_ns - std::min(at_ns, fed_start_ns_)) / 100, last_ + 1);
  note(t, 0, data_out);
  note(t, 1, clock);
  note(t, 2, data_in);
  last_ = std::max(last_, t);
}

void VcdTap::read(bool clock, bool data_in) {
  if (!file_) return;
  const uint64_t t = std::max(now(), last_);
  last_read_ = t;
  if (!started_) {
    // The three lines start together: the data line from its first write
    // (at rest, asserted, when there was none), the monitor's from this read.
    started_ = true;
    if (levels_[0] < 0) levels_[0] = 1;
    levels_[1] = clock;
    levels_[2] = data_in;
    stamp(0);
    put("$dumpvars\n");
    for (int line = 0; line < 3; ++line) put("%d%c\n", levels_[line], LINES[line].id);
    put("$end\n");
    for (const Pending& p : pending_) note(std::max<uint64_t>(p.t, 1), 0, p.level);
    pending_.clear();
    return;
  }
  note(t, 1, clock);
  note(t, 2, data_in);
}

void VcdTap::out(uint16_t port, uint8_t value) {
  inner_.port_out(inner_.context, port, value);
  bool data_out = false;
  if (decoder_.write(port, value, data_out)) wrote(data_out);
}

uint8_t VcdTap::in(uint16_t port) {
  const uint8_t value = inner_.port_in(inner_.context, port);
  ++reads_;
  bool clock = false;
  bool data_in = false;
  if (decoder_.read(port, value, clock, data_in)) read(clock, data_in);
  return value;
}

PortOps VcdTap::port_ops() {
  PortOps ops;
  ops.context = this;
  ops.port_out = [](void* c, uint16_t port, uint8_t value) {
    static_cast<VcdTap*>(c)->out(port, value);
  };
  ops.port_in = [](void* c, uint16_t port) { return static_cast<VcdTap*>(c)->in(port); };
  ops.interrupts_disable = [](void* c) {
    auto* tap = static_cast<VcdTap*>(c);
    tap->inner_.interrupts_disable(tap->inner_.context);
  };
  ops.interrupts_enable = [](void* c) {
    auto* tap = static_cast<VcdTap*>(c);
    tap->inner_.interrupts_enable(tap->inner_.context);
  };
  return ops;
}
