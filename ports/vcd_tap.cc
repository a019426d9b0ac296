// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/vcd_tap.h"

#include <unistd.h>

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
                  std::string& error) {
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
  by_clock_ = port_wait_limit_us() != 0;
  start_us_ = by_clock_ ? port_wait_now_us() : 0;
  put("$comment fq36adj: the link's lines, 1 asserted; %s $end\n"
      "$timescale 1 us $end\n$scope module link $end\n",
      by_clock_ ? "stamped by the clock" : "one tick per read of the lines");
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
  if (stamped_ != UINT64_MAX) put("#%llu\n", static_cast<unsigned long long>(now() + 1));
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

uint64_t VcdTap::now() { return by_clock_ ? port_wait_now_us() - start_us_ : reads_; }

void VcdTap::note(int line, bool level) {
  if (!file_ || levels_[line] == level) return;
  const uint64_t t = now();
  if (t != stamped_) {
    put("#%llu\n", static_cast<unsigned long long>(t));
    stamped_ = t;
  }
  put("%d%c\n", level ? 1 : 0, LINES[line].id);
  if (levels_[line] >= 0) ++changes_;
  levels_[line] = level;
}

void VcdTap::out(uint16_t port, uint8_t value) {
  inner_.port_out(inner_.context, port, value);
  bool data_out = false;
  if (decoder_.write(port, value, data_out)) note(0, data_out);
}

uint8_t VcdTap::in(uint16_t port) {
  const uint8_t value = inner_.port_in(inner_.context, port);
  ++reads_;
  bool clock = false;
  bool data_in = false;
  if (decoder_.read(port, value, clock, data_in)) {
    note(1, clock);
    note(2, data_in);
  }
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
