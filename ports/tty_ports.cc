// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/tty_ports.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/fatal_restore.h"
#include "ports/exchange_priority.h"

std::string serial_device_trouble(Sys& sys, const std::string& path, int error_number) {
  switch (error_number) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return path + ": no such device (is the adapter plugged in? serial devices are " +
             "/dev/ttyS*, /dev/ttyUSB* and /dev/ttyACM*)";
    case EACCES:
    case EPERM: {
      gid_t gid = 0;
      std::string group;
      if (sys.path_group(path.c_str(), &gid) == 0 && gid != 0) group = sys.group_name(gid);
      if (group.empty()) return path + ": permission denied (ask the administrator for access)";
      return path + ": permission denied; join the group '" + group + "' (sudo usermod -aG " +
             group + " $USER, then log in again)";
    }
    case EBUSY:
    case EWOULDBLOCK:
      return path + ": device busy (another program is using it; end that program and try again)";
    case ENOTTY:
    case EINVAL:
      return path + ": not a serial port";
    case EIO:
      return path + ": no serial port hardware answers behind this device";
    default:
      return path + ": " + std::strerror(error_number);
  }
}

namespace {

// The devices claimed now, for a fault signal's handler: their settings and
// exclusive mark go back before the signal takes its course.
struct ClaimedDevice {
  Sys* sys;
  int fd;
  termios settings;
};
constexpr int CLAIMED_SLOTS = 2;
ClaimedDevice claimed[CLAIMED_SLOTS];
volatile std::sig_atomic_t claimed_used[CLAIMED_SLOTS] = {};

void claimed_restore_all() {
  for (int i = 0; i < CLAIMED_SLOTS; ++i) {
    if (!claimed_used[i]) continue;
    claimed_used[i] = 0;
    (void)claimed[i].sys->tcsetattr(claimed[i].fd, &claimed[i].settings);
    (void)claimed[i].sys->plain_ioctl(claimed[i].fd, TIOCNXCL);
  }
}

void claimed_add(Sys& sys, int fd, const termios& settings) {
  fatal_restore_add(claimed_restore_all);
  for (int i = 0; i < CLAIMED_SLOTS; ++i) {
    if (claimed_used[i]) continue;
    claimed[i] = {&sys, fd, settings};
    claimed_used[i] = 1;
    return;
  }
}

void claimed_drop(int fd) {
  for (int i = 0; i < CLAIMED_SLOTS; ++i) {
    if (claimed_used[i] && claimed[i].fd == fd) claimed_used[i] = 0;
  }
}

}  // namespace

int serial_claim(Sys& sys, int fd, SerialClaim& claim) {
  if (sys.tcgetattr(fd, &claim.settings) != 0) return errno;
  // Others (even another copy of this program) are kept out while it runs.
  if (sys.plain_ioctl(fd, TIOCEXCL) != 0) return errno;
  if (sys.flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    (void)sys.plain_ioctl(fd, TIOCNXCL);  // not ours to keep marked
    return why;
  }
  claimed_add(sys, fd, claim.settings);
  claim.lines_error = sys.modem_ioctl(fd, TIOCMGET, &claim.lines) == 0 ? 0 : errno;
  return 0;
}

void serial_release(Sys& sys, int fd, const SerialClaim& claim) {
  claimed_drop(fd);
  // Settings first: they may hand RTS back to flow control; then the lines.
  (void)sys.tcsetattr(fd, &claim.settings);
  int lines = claim.lines;
  if (claim.lines_error == 0) (void)sys.modem_ioctl(fd, TIOCMSET, &lines);
  (void)sys.plain_ioctl(fd, TIOCNXCL);
  (void)sys.close(fd);
}

bool TtyPorts::open(const std::string& path, std::string& error) {
  close();
  // Non-blocking: a device without CLOCAL would otherwise wait for CD here.
  int fd = sys_.open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = serial_device_trouble(sys_, path, errno);
    return false;
  }
  auto fail = [&](int error_number, const char* detail) {
    error = serial_device_trouble(sys_, path, error_number);
    if (detail && (error_number == ENOTTY || error_number == EINVAL)) error += detail;
    sys_.close(fd);
    return false;
  };
  SerialClaim claim;
  if (const int error_number = serial_claim(sys_, fd, claim)) return fail(error_number, nullptr);
  // Unlike the bridge, this link is nothing without the lines.
  if (claim.lines_error) {
    const int why = claim.lines_error;
    serial_release(sys_, fd, claim);
    error = serial_device_trouble(sys_, path, why);
    if (why == ENOTTY || why == EINVAL) error += " (it has no modem-control lines)";
    return false;
  }
  claim_ = claim;
  const int lines = claim.lines;
  termios settings = claim.settings;
  // Raw, and no hardware flow control: RTS is ours, and CD must not hang up.
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~(CRTSCTS | HUPCL);
  if (cfgetospeed(&settings) == B0) cfsetspeed(&settings, B9600);  // B0 would drop the lines
  if (sys_.tcsetattr(fd, &settings) != 0) {
    const int why = errno;
    serial_release(sys_, fd, claim);
    error = serial_device_trouble(sys_, path, why);
    return false;
  }
  fd_ = fd;
  path_ = path;
  rts_ = (lines & TIOCM_RTS) != 0;
  if (lines & TIOCM_DTR) {
    int dtr = TIOCM_DTR;
    (void)sys_.modem_ioctl(fd_, TIOCMBIC, &dtr);
  }
  return true;
}

void TtyPorts::close() {
  if (fd_ < 0) return;
  serial_release(sys_, fd_, claim_);
  fd_ = -1;
}

// A device that is gone (an unplugged USB adapter answers EIO, then ENXIO
// or ENODEV) will not come back on this descriptor: the link is told, so it
// stops retrying and names the error.
void TtyPorts::note_failure(int error_number) {
  // Only the first is kept: later polls of the gone device need not build a message.
  if (!ports_device_error().empty()) return;
  if (error_number == EIO || error_number == ENXIO || error_number == ENODEV) {
    ports_device_failed(path_ + ": " + std::strerror(error_number));
  }
}

void TtyPorts::set_rts(bool on) {
  if (on == rts_ || fd_ < 0) return;
  int rts = TIOCM_RTS;
  // Left as it was on failure, so that the next write tries again.
  if (sys_.modem_ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &rts) == 0) {
    rts_ = on;
  } else {
    note_failure(errno);
  }
}

void TtyPorts::port_out(uint16_t port, uint8_t value) {
  if (const std::optional<bool> rts = modem_port_out(port, value)) set_rts(*rts);
}

uint8_t TtyPorts::port_in(uint16_t port) {
  return modem_port_in(port, [this]() -> std::optional<unsigned> {
    // A device that went away reads as no line asserted: the link times out.
    if (fd_ < 0) return std::nullopt;
    int lines = 0;
    if (sys_.modem_ioctl(fd_, TIOCMGET, &lines) != 0) {
      note_failure(errno);
      return std::nullopt;
    }
    return modem_lines_named(lines, TTY_LINES);
  });
}

namespace {

class TtyLink : public LinkBackend {
 public:
  TtyLink(Sys& sys, uint32_t timeout_ms) : wait_bound_(timeout_ms), ports_(sys), priority_(sys) {}

  bool open(const std::string& device, std::string& error) {
    priority_.prepare();
    return device.empty() || ports_.open(device, error);
  }

  PortOps port_ops() override {
    PortOps ops;
    ops.context = this;
    ops.port_out = [](void* c, uint16_t port, uint8_t value) {
      static_cast<TtyLink*>(c)->ports_.port_out(port, value);
    };
    ops.port_in = [](void* c, uint16_t port) {
      return static_cast<TtyLink*>(c)->ports_.port_in(port);
    };
    ops.interrupts_disable = [](void* c) { static_cast<TtyLink*>(c)->priority_.enter(); };
    ops.interrupts_enable = [](void* c) { static_cast<TtyLink*>(c)->priority_.leave(); };
    return ops;
  }

  bool attach(uint16_t control_port, uint16_t, std::string& error) override {
    if (ports_.is_open()) return true;
    const ModemLineMap* map = modem_line_map(&ModemLineMap::control_port, control_port);
    if (!map || !map->serial_port) {
      error =
          "the PC-9801 type on the tty link needs --device=PATH (the serial device the "
          "monitor is on)";
      return false;
    }
    return ports_.open("/dev/ttyS" + std::to_string(map->serial_port - 1), error);
  }

  std::string describe() const override { return "tty link on " + ports_.path(); }
  std::string where() const override { return ports_.path(); }

  bool finish(std::string&) override {
    ports_.close();  // the device's settings and lines go back
    return true;
  }

 private:
  PortWaitBound wait_bound_;  // first in, last out: off once the device is back
  TtyPorts ports_;
  ExchangePriority priority_;
};

}  // namespace

std::unique_ptr<LinkBackend> tty_backend_open(const LinkOptions& options, std::string& error) {
  auto link = std::make_unique<TtyLink>(platform_sys(), options.timeout_ms);
  if (!link->open(options.device, error)) return nullptr;
  return link;
}
