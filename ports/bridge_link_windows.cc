// SPDX-License-Identifier: GPL-2.0-or-later
// The bridge link on a Windows COM port: the same frames as on Linux, the
// port held for this program alone and put back as found at the end.
#include <algorithm>

#include "platform/win_sys.h"
#include "ports/bridge_link.h"
#include "ports/tty_ports_windows.h"

namespace {

// The port's bytes through the Win32 layer. A read returns what has come at
// once, or waits for the first byte up to the deadline (the time-outs are set
// only when that wait changes).
class ComSerial : public BridgeSerial {
 public:
  ComSerial(WinSys& sys, HANDLE port) : sys_(sys), port_(port) {}

  int read(uint8_t* into, size_t size, uint64_t deadline_us) override {
    const uint64_t now = sys_.now_us();
    const DWORD wait_ms =
        now >= deadline_us
            ? 0
            : static_cast<DWORD>(std::min<uint64_t>((deadline_us - now + 999) / 1000, 60000));
    if (!wait_for(wait_ms)) return -1;
    DWORD got = 0;
    if (!sys_.read(port_, into, static_cast<DWORD>(std::min<size_t>(size, 65536)), &got)) {
      return -1;
    }
    return static_cast<int>(got);
  }

  bool write(std::span<const uint8_t> bytes) override {
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD n = 0;
      if (!sys_.write(port_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n) ||
          n == 0) {
        return false;
      }
      done += n;
    }
    return true;
  }

  uint64_t now_us() override { return sys_.now_us(); }

 private:
  bool wait_for(DWORD wait_ms) {
    if (wait_ms == wait_ms_) return true;
    // MAXDWORD, MAXDWORD, n: what has come at once, else the first byte
    // within n ms; 0 ms: what has come, without waiting.
    const COMMTIMEOUTS timeouts{MAXDWORD, wait_ms ? MAXDWORD : 0, wait_ms, 0,
                                static_cast<DWORD>(BRIDGE_REPLY_SLACK_US / 1000)};
    if (!sys_.set_timeouts(port_, &timeouts)) return false;
    wait_ms_ = wait_ms;
    return true;
  }

  WinSys& sys_;
  HANDLE port_;
  DWORD wait_ms_ = MAXDWORD;  // none set yet
};

class ComBridgeLink : public BridgeBackend {
 public:
  explicit ComBridgeLink(WinSys& sys) : port_(sys) {}
  ~ComBridgeLink() override { close(); }

  bool open(const LinkOptions& options, std::string& error) {
    if (options.device.empty()) {
      error = "the bridge link needs --device=COMn (the board's USB serial port, such as COM5)";
      return false;
    }
    if (!port_.open(options.device, error)) return false;
    DCB settings = port_.found();
    settings.BaudRate = 1000000;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    com_settings_plain(settings);
    settings.fRtsControl = RTS_CONTROL_ENABLE;
    // DTR up, as a POSIX open leaves it: the board's boot loader restarts on
    // its edge, and the greeting waits for it.
    settings.fDtrControl = DTR_CONTROL_ENABLE;
    const COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0,
                                static_cast<DWORD>(BRIDGE_REPLY_SLACK_US / 1000)};
    if (!port_.configure(settings, timeouts, error)) return false;
    serial_ = std::make_unique<ComSerial>(port_.sys(), port_.handle());
    board_ = std::make_unique<BridgeBoard>(*serial_, options.device);
    return board_->start(options.timeout_ms * 1000, error);
  }

  std::string describe() const override { return "bridge link on " + port_.device(); }

  bool finish(std::string&) override {
    close();
    return true;
  }

 private:
  void close() {
    board_.reset();
    serial_.reset();
    port_.close();
  }

  ComPort port_;
  std::unique_ptr<BridgeSerial> serial_;
};

}  // namespace

std::unique_ptr<LinkBackend> bridge_backend_open(const LinkOptions& options, std::string& error) {
  auto link = std::make_unique<ComBridgeLink>(win_sys());
  if (!link->open(options, error)) return nullptr;
  return link;
}
