// SPDX-License-Identifier: GPL-2.0-or-later
// The link backends: what carries the link's exchanges (the simulated
// monitor, a serial device's lines, the UART's I/O ports over the four port
// operations; the bridge board over its own protocol), one of them chosen by
// name at start-up from the table in link_backends.cc. To add a backend,
// implement LinkBackend and its open function beside it, then add a row to
// link_backends(): nothing else names a backend.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ports/line_recorder.h"
#include "ports/link_exchanger.h"
#include "ports/port_wait.h"
#include "ports/ports.h"

struct LinkOptions {                           // what the command line says about the link
  std::string device;                          // --device; empty: the backend's default
  std::string state_file;                      // --sim-state; empty: the kept one
  uint32_t timeout_ms = PORT_WAIT_DEFAULT_MS;  // --timeout, the longest wait for a clock level
  bool sim_fresh = false;                      // --sim-fresh: the factory default, nothing kept
  bool unattended = false;                     // a batch run: no one reads a start note
};

// The exchange operations are inherited: a backend that offers the four port
// operations keeps their defaults, which clock the bits over them; one that
// runs exchanges itself overrides exchange (and run, watch) and offers none.
class LinkBackend : public LinkExchanger {
 public:
  ~LinkBackend() override;
  // The four operations, bound to this backend (which must outlive their
  // use); none at all from a backend that runs its exchanges itself.
  virtual PortOps port_ops() = 0;
  // True for a backend whose exchanges are its own (it then offers no port
  // operations); the start checks that a backend is one kind or the other.
  virtual bool exchanges_itself() const { return false; }
  // Binds the backend to the ports of the settled PC type's profile before the
  // first exchange (the tty link opens the ports' default device now, the
  // ioport link refuses ports outside COM1 and COM2). False with a one-line message.
  virtual bool attach(uint16_t control_port, uint16_t status_port, std::string& error) = 0;
  virtual std::string describe() const = 0;  // "tty link on /dev/ttyS0", for the probe
  // At the end of the run: puts the device back or saves the state. False with
  // a one-line message when what should be kept was not. Once only; later calls do nothing.
  virtual bool finish(std::string& error) = 0;
  // A backend that sees the lines itself hands them to recorder from now on
  // and says true; false: the port operations show them.
  virtual bool record_lines(LineRecorder*) { return false; }
  // Optional hooks; the defaults say "not offered".
  // A line for a terminal's status row at start (which monitor, where its
  // state is kept); empty: nothing to say.
  virtual std::string start_note() const { return {}; }
  // The device behind the link in a few characters, for a status line that
  // must fit 80 columns with the port's name: "/dev/ttyS0"; default: describe().
  virtual std::string where() const { return describe(); }
  // The pause a screen that reads the monitor over and over leaves between
  // two readings. A monitor that answers at once needs one, or a watch runs a
  // core flat out and changes faster than anyone reads; 0: a real link's
  // exchanges take their own time.
  virtual uint32_t reading_pause_ms() const { return 0; }
  // The file the monitor is kept in and written back to at the end; empty:
  // none. No other file of the run may be it.
  virtual std::string kept_file() const { return {}; }
};

struct LinkBackendRow {
  std::string_view name;  // the --link value
  std::string_view help;  // a few words for --help and the manual
  // Everything that needs root happens in here and root is given up before it
  // returns, so that the caller opens its files afterwards. Null with a
  // one-line message when the link cannot be had.
  std::unique_ptr<LinkBackend> (*open)(const LinkOptions& options, std::string& error);
};

// The one table, in ports/link_backends.cc; its first row is the default.
std::span<const LinkBackendRow> link_backends();
const LinkBackendRow* link_backend_named(std::string_view name);
// The names for messages: "sim, tty or ioport"; with mark_default the first
// carries its help: "sim (simulated monitor, default), tty or ioport".
std::string link_backend_names(bool mark_default);

// Opens the row's backend and installs it on the running link: its port
// operations and its exchanges. Null with a one-line message, an internal
// error when the backend is incomplete: it lacks one of the four port
// operations, or offers none without running its exchanges itself.
std::unique_ptr<LinkBackend> link_backend_start(const LinkBackendRow& row,
                                                const LinkOptions& options, std::string& error);
// Installs an open backend on the running link the same way; false, with
// nothing installed, when it is incomplete.
bool link_backend_install(LinkBackend& backend);
