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

struct TtyLineBit {
  int line;     // TIOCM_CAR, TIOCM_RNG, TIOCM_DSR or TIOCM_CTS; 0 for none
  uint8_t bit;  // the status bit an asserted line flips
};

struct TtyLineMap {
  uint16_t control_port;
  uint8_t rts_bit;  // the bit of a written value that is RTS
  uint16_t status_port;
  uint8_t idle;  // the status byte while no input line is asserted
  std::array<TtyLineBit, 4> inputs;
  const char* default_device;  // without --device; nullptr: it must be given
};

// The IBM PC rows read like the 8250's modem status register (CD 0x80,
// RI 0x40, DSR 0x20, CTS 0x10); the PC-9801 row like the 8255 system port,
// whose CD (0x20) and CI (0x80) inputs read 0 when asserted.
inline constexpr std::array<TtyLineMap, 3> TTY_LINE_MAPS = {{
    {0x32, 0x20, 0x33, 0xFF, {{{TIOCM_CAR, 0x20}, {TIOCM_RNG, 0x80}, {0, 0}, {0, 0}}}, nullptr},
    {0x3FC,
     0x02,
     0x3FE,
     0x00,
     {{{TIOCM_CAR, 0x80}, {TIOCM_RNG, 0x40}, {TIOCM_DSR, 0x20}, {TIOCM_CTS, 0x10}}},
     "/dev/ttyS0"},
    {0x2FC,
     0x02,
     0x2FE,
     0x00,
     {{{TIOCM_CAR, 0x80}, {TIOCM_RNG, 0x40}, {TIOCM_DSR, 0x20}, {TIOCM_CTS, 0x10}}},
     "/dev/ttyS1"},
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
