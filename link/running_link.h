// SPDX-License-Identifier: GPL-2.0-or-later
// What a running link is, owned in one place for the link's lifetime: the
// backend, the port operations installed for it, the port profile, the
// retries, the poll limit and the wall-clock bound, the device error it
// kept, the link log and the VCD tap. A Link makes itself the current one
// when it is made and puts back the one before when it ends, undoing what it
// installed in reverse order; monitor_read and monitor_write reach it
// through link_current().
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "link/link.h"
#include "ports/link_backend.h"
#include "ports/link_exchanger.h"
#include "ports/ports.h"
#include "ports/vcd_tap.h"

// Told of every write before it goes out and once it is over: the place for
// the monitor-data journal.
class LinkWriteObserver {
 public:
  virtual ~LinkWriteObserver() = default;
  virtual void before_write(uint16_t command, uint16_t parameter, uint16_t value) = 0;
  virtual void after_write(uint16_t command, uint16_t parameter, uint16_t value, bool done) = 0;
  // A list of calls handed to monitor_calls, told whole before the first goes
  // out and once it is over (each write is still told on its own), so that
  // the journal records a list in one go.
  virtual void before_list(std::span<const MonitorCall> /*calls*/) {}
  virtual void after_list(std::span<const MonitorCall> /*calls*/) {}
};

// The link log's file: appended line by line, off while fd is negative.
struct LinkTraceFile {
  int fd = -1;
  std::string path;
  std::string error;  // the first failed write; the log stops there
};

class Link {
 public:
  // An idle link: no backend, no port operations (every port_in gives 0xFF),
  // the COM1 profile, the retry prompt, no log. Tests start from one.
  Link();
  // The link on the row's backend, open and its operations installed. Null
  // with a one-line message.
  static std::unique_ptr<Link> start(const LinkBackendRow& row, const LinkOptions& options,
                                     std::string& error);
  // Then its records, once the backend has given up root: the link log
  // (--trace) and the recording of the lines (--vcd) in front of the port
  // operations; an empty path: none. False with a one-line message.
  bool record(const std::string& trace, const std::string& vcd, std::string& error);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Ends the link: the port operations, the recording, the backend (its
  // device put back or its state saved), the link log. False with a
  // one-line message in errors for each that was not kept whole. Once only;
  // the destructor calls it.
  bool finish(std::vector<std::string>& errors);

  LinkBackend* backend() { return backend_.get(); }
  // The exchanges go here: the backend, else the clocked default.
  LinkExchanger& exchanger() { return *exchanger_; }
  // In place of the backend's exchanges for a while (a test's scripted
  // board); null: the clocked default.
  void use_exchanger(LinkExchanger* exchanger);
  // A backend's port operations and exchanges on the link; uninstall takes
  // off what is still the backend's, and a backend does so as it ends, so
  // that one ended before its link (a test's) leaves nothing of it behind.
  void install(LinkBackend& backend, const PortOps& ops);
  void uninstall(const LinkBackend& backend);

  // The link's state, read and set by the link and the port layer.
  PortOps ports;
  uint64_t port_reads = 0;
  std::string device_error;
  PortProfile profile = PORT_PROFILES[1];
  int unattended_rounds = -1;  // negative: ask the technician
  uint32_t poll_limit = LINK_POLL_LIMIT;
  uint32_t wait_limit_us = 0;  // the wall-clock bound on a wait; 0: off
  std::string where;
  const ScreenHelp* retry_help = nullptr;
  uint32_t reading_pause_ms = 0;
  LinkTraceFile trace;
  LinkWriteObserver* write_observer = nullptr;

 private:
  Link* previous_ = nullptr;
  LinkExchanger clocked_;
  LinkExchanger* exchanger_ = &clocked_;
  const LinkBackend* installed_ = nullptr;
  PortOps installed_ops_;
  std::unique_ptr<LinkBackend> backend_;
  VcdTap vcd_;
  bool finished_ = false;
};

// The one current link: the innermost Link alive (links nest: each ends
// before the one made before it). Set and cleared only by Link's own
// lifetime; outside any, an idle one.
Link& link_current();
