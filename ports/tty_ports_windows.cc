// SPDX-License-Identifier: GPL-2.0-or-later
#include "ports/tty_ports_windows.h"

#include <algorithm>
#include <cctype>
#include <csignal>

#include "platform/fatal_restore.h"
#include "platform/win32_text.h"

namespace {

// The ports claimed now, for a fault's handler: their settings go back
// before the program dies (Windows closes the handles, not the settings).
struct ClaimedPort {
  // Borrowed, as is the handle: both must stay valid until claimed_drop() frees the slot, which
  // ComPort::close() does before it closes the handle.
  WinSys* sys;
  HANDLE handle;
  DCB settings;
};
// A fifth port open at the same time finds no slot; ComPort::close() alone then puts its settings
// back.
constexpr int CLAIMED_SLOTS = 4;
ClaimedPort claimed[CLAIMED_SLOTS];
// A slot's record counts only while its flag is 1.
volatile std::sig_atomic_t claimed_used[CLAIMED_SLOTS] = {};

void claimed_restore_all() {
  for (int i = 0; i < CLAIMED_SLOTS; ++i) {
    if (!claimed_used[i]) continue;
    // Lowered before the call, so that a second fault inside set_state() passes over this slot
    // instead of trying it again.
    claimed_used[i] = 0;
    (void)claimed[i].sys->set_state(claimed[i].handle, &claimed[i].settings);
  }
}

void claimed_add(WinSys& sys, HANDLE handle, const DCB& settings) {
  fatal_restore_add(claimed_restore_all);
  for (int i = 0; i < CLAIMED_SLOTS; ++i) {
    if (claimed_used[i]) continue;
    claimed[i] = {&sys, handle, settings};
    // Raised last, after the record is filled in, since the handler uses a record as soon as its
    // flag is up.
    claimed_used[i] = 1;
    return;
  }
}

void claimed_drop(HANDLE handle) {
  for (int i = 0; i < CLAIMED_SLOTS; ++i) {
    if (claimed_used[i] && claimed[i].handle == handle) claimed_used[i] = 0;
  }
}

// What an unplugged USB adapter's port answers from then on.
bool device_gone(DWORD error) {
  switch (error) {
    case ERROR_DEVICE_REMOVED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    // On a port already open this counts as gone; com_port_trouble() words the same code as busy,
    // its meaning when an open fails.
    case ERROR_ACCESS_DENIED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::wstring com_port_path(const std::string& device) {
  if (device.rfind("\\\\.\\", 0) == 0 || device.rfind("//./", 0) == 0) return win32_wide(device);
  std::string upper = device;
  // toupper() is undefined for a negative char, which a byte beyond ASCII can be, hence the cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Only names that begin with COM in either case are upper-cased: "com12" gives "\\.\COM12",
  // while "Foo1" gives "\\.\Foo1".
  return win32_wide("\\\\.\\" + (upper.rfind("COM", 0) == 0 ? upper : device));
}

std::string com_port_trouble(const std::string& device, DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEV_NOT_EXIST:
      return device +
             ": no such port (is the adapter plugged in? Device Manager lists the ports under "
             "Ports (COM & LPT))";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return device + ": port busy (another program has it open; end that program and try again)";
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_PARAMETER:
      return device + ": not a serial port";
    default:
      return device + ": " + win32_error_text(error);
  }
}

// The RTS and DTR modes and the baud rate are left alone; ComPorts::open() settles those itself.
void com_settings_plain(DCB& settings) {
  settings.fBinary = TRUE;
  settings.fParity = FALSE;
  settings.fOutxCtsFlow = FALSE;
  settings.fOutxDsrFlow = FALSE;
  settings.fDsrSensitivity = FALSE;
  settings.fOutX = FALSE;
  settings.fInX = FALSE;
  settings.fNull = FALSE;
  settings.fAbortOnError = FALSE;
}

bool ComPort::open(const std::string& device, std::string& error) {
  // Windows gives a port to one handle, so opening the same device again works only once the old
  // handle is gone.
  close();
  const HANDLE handle = sys_.open_port(com_port_path(device).c_str());
  if (handle == INVALID_HANDLE_VALUE) {
    error = com_port_trouble(device, sys_.last_error());
    return false;
  }
  DCB found{};
  found.DCBlength = sizeof found;
  COMMTIMEOUTS timeouts{};
  if (!sys_.get_state(handle, &found) || !sys_.get_timeouts(handle, &timeouts)) {
    // The error is read before the close, which could replace it with its own.
    error = com_port_trouble(device, sys_.last_error());
    sys_.close(handle);
    return false;
  }
  // The members change only after both queries succeed, so close() never writes back settings that
  // were not read from the port.
  handle_ = handle;
  device_ = device;
  found_ = found;
  found_timeouts_ = timeouts;
  // Claimed before configure() changes anything, so a fault from here on finds the settings to put
  // back.
  claimed_add(sys_, handle_, found_);
  return true;
}

bool ComPort::configure(const DCB& settings, const COMMTIMEOUTS& timeouts, std::string& error) {
  if (sys_.set_state(handle_, &settings) && sys_.set_timeouts(handle_, &timeouts)) return true;
  error = com_port_trouble(device_, sys_.last_error());
  // Also undoes a half-done change, where the settings were taken but the time-outs refused. The
  // message is built first, as close() makes further calls.
  close();
  return false;
}

void ComPort::close() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  // The settings hand RTS and DTR back as they were.
  claimed_drop(handle_);
  (void)sys_.set_state(handle_, &found_);
  (void)sys_.set_timeouts(handle_, &found_timeouts_);
  (void)sys_.close(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool ComPorts::open(const std::string& device, std::string& error) {
  if (!port_.open(device, error)) return false;
  WinSys& sys = port_.sys();
  // The link is nothing without the lines: a port that cannot report them is refused.
  DWORD lines = 0;
  // Only success matters here, not the value. The check comes before configure(), so a refused
  // port has not been switched to the link's settings.
  if (!sys.modem_status(port_.handle(), &lines)) {
    error = com_port_trouble(device, sys.last_error()) + " (it has no modem-control lines)";
    port_.close();
    return false;
  }
  DCB settings = port_.found();
  // RTS is ours, DTR stays off.
  com_settings_plain(settings);
  settings.fDtrControl = DTR_CONTROL_DISABLE;
  // The cache starts at the level about to be applied. Handshake and toggle modes count as off:
  // RTS_CONTROL_HANDSHAKE becomes RTS_CONTROL_DISABLE with rts_ false.
  rts_ = settings.fRtsControl == RTS_CONTROL_ENABLE;
  settings.fRtsControl = rts_ ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  if (settings.BaudRate == 0) settings.BaudRate = CBR_9600;
  const COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};  // reads return at once
  return port_.configure(settings, timeouts, error);
}

void ComPorts::note_failure(DWORD error) {
  // The first failure stands; later ones do not overwrite its message.
  if (!ports_device_error().empty()) return;
  if (device_gone(error)) ports_device_failed(path() + ": " + win32_error_text(error));
}

void ComPorts::set_rts(bool on) {
  if (on == rts_ || !is_open()) return;
  WinSys& sys = port_.sys();
  if (sys.escape(port_.handle(), on ? SETRTS : CLRRTS)) {
    // Cached only on success, so a failed change is tried again at the next write of the same
    // level.
    rts_ = on;
  } else {
    note_failure(sys.last_error());
  }
}

void ComPorts::port_out(uint16_t port, uint8_t value) {
  if (const std::optional<bool> rts = modem_port_out(port, value)) set_rts(*rts);
}

uint8_t ComPorts::port_in(uint16_t port) {
  // The lines are asked for through this callback; an empty result stands for lines that could not
  // be read.
  return modem_port_in(port, [this]() -> std::optional<unsigned> {
    if (!is_open()) return std::nullopt;
    WinSys& sys = port_.sys();
    DWORD lines = 0;
    if (!sys.modem_status(port_.handle(), &lines)) {
      note_failure(sys.last_error());
      return std::nullopt;
    }
    return modem_lines_named(lines, COM_LINES);
  });
}

namespace {

class ComLink : public LinkBackend {
 public:
  ComLink(WinSys& sys, uint32_t timeout_ms) : wait_bound_(timeout_ms), sys_(sys), ports_(sys) {}

  bool open(const std::string& device, std::string& error) {
    // With no device named the open succeeds without touching a port, and attach() picks one
    // later.
    return device.empty() || ports_.open(device, error);
  }

  PortOps port_ops() override {
    PortOps ops;
    // The operations point back at this object, so they must be uninstalled before it is
    // destroyed.
    ops.context = this;
    ops.port_out = [](void* c, uint16_t port, uint8_t value) {
      static_cast<ComLink*>(c)->ports_.port_out(port, value);
    };
    ops.port_in = [](void* c, uint16_t port) {
      return static_cast<ComLink*>(c)->ports_.port_in(port);
    };
    // An exchange runs above every ordinary thread, so that nothing else
    // stretches a clock level; Windows gives a program no more than that.
    ops.interrupts_disable = [](void* c) {
      static_cast<ComLink*>(c)->sys_.exchange_priority(true);
    };
    ops.interrupts_enable = [](void* c) {
      static_cast<ComLink*>(c)->sys_.exchange_priority(false);
    };
    return ops;
  }

  bool attach(uint16_t control_port, uint16_t, std::string& error) override {
    // A port opened by name wins over the one the control port would suggest.
    if (ports_.is_open()) return true;
    const ModemLineMap* map = modem_line_map(&ModemLineMap::control_port, control_port);
    if (!map || !map->serial_port) {
      error =
          "the PC-9801 type on the tty link needs --device=COMn (the COM port the monitor is "
          "on)";
      return false;
    }
    return ports_.open("COM" + std::to_string(map->serial_port), error);
  }

  std::string describe() const override { return "tty link on " + ports_.path(); }
  std::string where() const override { return ports_.path(); }

  bool finish(std::string&) override {
    ports_.close();
    return true;
  }

 private:
  PortWaitBound wait_bound_;
  WinSys& sys_;
  ComPorts ports_;
};

}  // namespace

std::unique_ptr<LinkBackend> tty_backend_open(const LinkOptions& options, std::string& error) {
  auto link = std::make_unique<ComLink>(win_sys(), options.timeout_ms);
  if (!link->open(options.device, error)) return nullptr;
  return link;
}
