// SPDX-License-Identifier: GPL-2.0-or-later
// The tty link on Windows: a COM port's modem-control lines through its
// driver. A write to a control port sets or clears RTS (EscapeCommFunction;
// DTR stays off), a read of a status port is a byte built from the input
// lines (GetCommModemStatus): one call per line change (RTS is cached) and
// one per read, as on Linux. Windows only.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_sys.h"
#include "ports/link_backend.h"
#include "ports/modem_lines.h"

// The named input lines as GetCommModemStatus reports them.
inline constexpr std::array<ModemLineNative<DWORD>, 4> COM_LINES = {{
    {MODEM_CARRIER, MS_RLSD_ON},
    {MODEM_RING, MS_RING_ON},
    {MODEM_DSR, MS_DSR_ON},
    {MODEM_CTS, MS_CTS_ON},
}};

// The name Windows opens a port by: "COM3" and "com12" become "\\.\COM3" and
// "\\.\COM12" (only COM1 to COM9 open without the prefix); a name that has
// it already is kept.
std::wstring com_port_path(const std::string& device);
// Settings without flow control or any character handling: the lines and
// the bytes are the program's alone.
void com_settings_plain(DCB& settings);
// What a technician is to do about a failed call on a port, in one line.
std::string com_port_trouble(const std::string& device, DWORD error);

// A COM port held for this program alone (Windows opens a port for one
// handle only), with the settings and time-outs it had, put back at the end.
class ComPort {
 public:
  explicit ComPort(WinSys& sys) : sys_(sys) {}
  ~ComPort() { close(); }
  ComPort(const ComPort&) = delete;
  ComPort& operator=(const ComPort&) = delete;

  // Opens the port and keeps what it found; false with a one-line message.
  bool open(const std::string& device, std::string& error);
  // Applies settings (from settings() of the port as found) and time-outs.
  bool configure(const DCB& settings, const COMMTIMEOUTS& timeouts, std::string& error);
  // Puts the settings and time-outs back and lets the port go.
  void close();
  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  const std::string& device() const { return device_; }
  const DCB& found() const { return found_; }
  WinSys& sys() { return sys_; }

 private:
  WinSys& sys_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::string device_;
  DCB found_{};
  COMMTIMEOUTS found_timeouts_{};
};

class ComPorts {
 public:
  explicit ComPorts(WinSys& sys) : port_(sys) {}

  // Opens the port for the lines: no flow control, DTR off, RTS as it was.
  bool open(const std::string& device, std::string& error);
  void close() { port_.close(); }
  bool is_open() const { return port_.is_open(); }
  const std::string& path() const { return port_.device(); }

  void port_out(uint16_t port, uint8_t value);
  uint8_t port_in(uint16_t port);

 private:
  void set_rts(bool on);
  void note_failure(DWORD error);

  ComPort port_;
  bool rts_ = false;
};

// The tty link on options.device (empty: opened on attach, the PC type's
// COM1 or COM2), through the installed Win32 layer.
std::unique_ptr<LinkBackend> tty_backend_open(const LinkOptions& options, std::string& error);
