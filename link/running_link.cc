// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/running_link.h"

#include <utility>

namespace {
Link* current = nullptr;
}  // namespace

Link::Link() : previous_(current) { current = this; }

Link::~Link() {
  std::vector<std::string> errors;
  finish(errors);
  current = previous_;
}

std::unique_ptr<Link> Link::start(const LinkBackendRow& row, const LinkOptions& options,
                                  std::string& error) {
  auto link = std::make_unique<Link>();
  link->backend_ = link_backend_start(row, options, error);
  if (!link->backend_) return nullptr;
  return link;
}

bool Link::record(const std::string& trace, const std::string& vcd, std::string& error) {
  if (!link_trace_open(trace, error)) return false;
  if (vcd.empty()) return true;
  // A backend that sees the lines itself records them; else the tap reads
  // them from the port operations.
  const bool fed = backend_ && backend_->record_lines(&vcd_);
  if (!vcd_.open(vcd, ports, {link_decode_write, link_decode_read}, error, fed)) return false;
  if (!fed) ports = vcd_.port_ops();
  return true;
}

void Link::use_exchanger(LinkExchanger* exchanger) {
  exchanger_ = exchanger ? exchanger : &clocked_;
}

void Link::install(LinkBackend& backend, const PortOps& ops) {
  ports = ops;
  exchanger_ = &backend;
  installed_ = &backend;
  installed_ops_ = ops;
}

void Link::uninstall(const LinkBackend& backend) {
  if (installed_ != &backend) return;
  installed_ = nullptr;
  if (exchanger_ == &backend) exchanger_ = &clocked_;
  const PortOps& own = installed_ops_;
  if (ports.context == own.context && ports.port_out == own.port_out &&
      ports.port_in == own.port_in && ports.interrupts_disable == own.interrupts_disable &&
      ports.interrupts_enable == own.interrupts_enable) {
    ports = PortOps{};
  }
}

bool Link::finish(std::vector<std::string>& errors) {
  if (finished_) return true;
  finished_ = true;
  // In reverse order of what start installed.
  ports = PortOps{};
  exchanger_ = &clocked_;
  bool kept = true;
  std::string error;
  if (!vcd_.close(&error)) {
    errors.push_back(error);
    kept = false;
  }
  if (backend_) {
    if (!backend_->finish(error)) {
      errors.push_back(error);
      kept = false;
    }
    backend_.reset();
  }
  if (!link_trace_close(&error)) {
    errors.push_back(error);
    kept = false;
  }
  return kept;
}

Link& link_current() {
  if (current) return *current;
  // Outside any link's lifetime (a run that needs no monitor) an idle one,
  // made the first time it is needed; it makes itself the current one.
  static Link idle;
  return idle;
}
