// SPDX-License-Identifier: GPL-2.0-or-later
// The bridge link on a POSIX serial device.
#include "ports/bridge_link.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sys.h"
#include "ports/ports.h"
#include "ports/tty_ports.h"

namespace {

// The serial device through the system layer; a non-blocking descriptor.
class SysSerial : public BridgeSerial {
 public:
  SysSerial(Sys& sys, int fd, std::string path) : sys_(sys), fd_(fd), path_(std::move(path)) {}

  int read(uint8_t* into, size_t size, uint64_t deadline_us) override {
    for (;;) {
      const ssize_t got = sys_.read(fd_, into, size);
      if (got > 0) return static_cast<int>(got);
      // End of file: the device went away (a pseudo-terminal's other side).
      if (got == 0 || (errno != EAGAIN && errno != EINTR)) return gone(got == 0 ? EIO : errno);
      const uint64_t now = sys_.now_us();
      if (now >= deadline_us) return 0;
      const int wait_ms =
          static_cast<int>(std::min<uint64_t>((deadline_us - now + 999) / 1000, 60000));
      if (sys_.poll_in(fd_, wait_ms) < 0 && errno != EINTR) return -1;
    }
  }

  bool write(std::span<const uint8_t> bytes) override {
    size_t done = 0;
    const uint64_t give_up = sys_.now_us() + BRIDGE_REPLY_SLACK_US;
    while (done < bytes.size()) {
      const ssize_t n = sys_.write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && sys_.now_us() < give_up) {
        continue;
      } else {
        if (n < 0 && errno != EAGAIN && errno != EINTR) gone(errno);
        return false;
      }
    }
    return true;
  }

  uint64_t now_us() override { return sys_.now_us(); }

 private:
  // A device that is gone (an unplugged adapter) will not come back on
  // this descriptor: the link is told, so it stops retrying and names it.
  int gone(int error_number) {
    const bool vanished = error_number == EIO || error_number == ENXIO || error_number == ENODEV;
    if (vanished && !path_.empty() && ports_device_error().empty()) {
      ports_device_failed(path_ + ": " + std::strerror(error_number));
    }
    return -1;
  }

  Sys& sys_;
  int fd_;
  std::string path_;  // empty: not told
};

}  // namespace

std::unique_ptr<BridgeSerial> bridge_serial_on(Sys& sys, int fd, const std::string& path) {
  return std::make_unique<SysSerial>(sys, fd, path);
}

namespace {

class BridgeLink : public BridgeBackend {
 public:
  explicit BridgeLink(Sys& sys) : sys_(sys) {}
  ~BridgeLink() override { close(); }

  bool open(const LinkOptions& options, std::string& error) {
    if (options.device.empty()) {
      error =
          "the bridge link needs --device=PATH (the board's USB serial device, such as "
          "/dev/ttyUSB0 or /dev/ttyACM0)";
      return false;
    }
    path_ = options.device;
    // Non-blocking: the reads wait in poll, bounded by the protocol's time-outs.
    const int fd = sys_.open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = serial_device_trouble(sys_, path_, errno);
      return false;
    }
    auto fail = [&](int error_number) {
      error = serial_device_trouble(sys_, path_, error_number);
      sys_.close(fd);
      return false;
    };
    if (const int error_number = serial_claim(sys_, fd, claim_)) return fail(error_number);
    // Lines it could not read are not put back: the board needs none of them.
    termios settings = claim_.settings;
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
    cfsetspeed(&settings, B1000000);
    if (sys_.tcsetattr(fd, &settings) != 0) {
      const int why = errno;
      serial_release(sys_, fd, claim_);  // the exclusive mark goes too
      error = serial_device_trouble(sys_, path_, why);
      return false;
    }
    fd_ = fd;
    serial_ = bridge_serial_on(sys_, fd_, path_);
    board_ = std::make_unique<BridgeBoard>(*serial_, path_);
    return board_->start(options.timeout_ms * 1000, error);
  }

  std::string describe() const override { return "bridge link on " + path_; }

  bool finish(std::string&) override {
    close();
    return true;
  }

 private:
  void close() {
    if (fd_ < 0) return;
    board_.reset();
    serial_.reset();
    serial_release(sys_, fd_, claim_);
    fd_ = -1;
  }

  Sys& sys_;
  int fd_ = -1;
  std::string path_;
  SerialClaim claim_;
  std::unique_ptr<BridgeSerial> serial_;
};

}  // namespace

std::unique_ptr<LinkBackend> bridge_backend_open(const LinkOptions& options, std::string& error) {
  auto link = std::make_unique<BridgeLink>(platform_sys());
  if (!link->open(options, error)) return nullptr;
  return link;
}
