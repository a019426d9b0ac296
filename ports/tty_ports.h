// SPDX-License-Identifier: GPL-2.0-or-later
// The tty link: the program's port profiles and register values stay as they
// are, and this layer maps them onto a serial device's modem-control lines.
// A write to a control port sets or clears RTS (DTR stays off), a read of a
// status port is a byte built from the input lines: one system call per line
// change (RTS is cached) and one per read.
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys.h"
#include "ports/link_backend.h"
#include "ports/modem_lines.h"

// The named input lines as TIOCMGET reports them.
inline constexpr std::array<ModemLineNative<int>, 4> TTY_LINES = {{
    {MODEM_CARRIER, TIOCM_CAR},
    {MODEM_RING, TIOCM_RNG},
    {MODEM_DSR, TIOCM_DSR},
    {MODEM_CTS, TIOCM_CTS},
}};

// What a technician is to do about a failed call on a serial device, in one line.
std::string serial_device_trouble(Sys& sys, const std::string& path, int error_number);

// A serial device held for this program alone (TIOCEXCL and a lock), with the
// settings and modem lines it had, to be put back when it is let go.
struct SerialClaim {
  termios settings{};
  int lines = 0;
  int lines_error = 0;  // TIOCMGET's errno: not every USB-serial device reports its lines
};
// Claims an open device: 0, or the errno of the step that failed (fd stays open).
int serial_claim(Sys& sys, int fd, SerialClaim& claim);
// Puts back what serial_claim found (the lines only if it could read them) and closes fd.
void serial_release(Sys& sys, int fd, const SerialClaim& claim);

class TtyPorts {
 public:
  explicit TtyPorts(Sys& sys) : sys_(sys) {}
  ~TtyPorts() { close(); }
  TtyPorts(const TtyPorts&) = delete;
  TtyPorts& operator=(const TtyPorts&) = delete;

  // Opens the device, claims it for this program alone and sets it up for
  // the lines (raw, no flow control, DTR off). False with a one-line message.
  bool open(const std::string& path, std::string& error);
  // Puts the device's settings and lines back as they were, and lets it go.
  void close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  void port_out(uint16_t port, uint8_t value);
  uint8_t port_in(uint16_t port);

 private:
  void set_rts(bool on);
  void note_failure(int error_number);

  Sys& sys_;
  int fd_ = -1;
  std::string path_;
  SerialClaim claim_;
  bool rts_ = false;
};

// The tty link on options.device (empty: opened on attach, the COM port's
// default), through the installed system layer.
std::unique_ptr<LinkBackend> tty_backend_open(const LinkOptions& options, std::string& error);
