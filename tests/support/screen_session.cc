// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/screen_session.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "link/link.h"
#include "ports/ports.h"
#include "shell/pc_type.h"

// Hooks a simulated monitor and a scripted console into the process-wide link, ports and console,
// and the destructor unhooks them, so sessions must not overlap. Screens run in between, their
// link traffic logged to a temporary file that trace() reads back.
ScreenSession::ScreenSession(SimState state, PcType type)
    : monitor_(std::make_unique<SimMonitor>(std::move(state))) {
  char pattern[] = "/tmp/fq36adj-trace-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd >= 0) close(fd);
  trace_path_ = pattern;
  std::string error;
  link_trace_open(trace_path_, error);
  pc_type_settle(type);
  link_set_unattended_retries(-1);  // a technician answers the bell here
  ports_install(monitor_->port_ops());
  console_install(&console_);
}

ScreenSession::~ScreenSession() {
  link_trace_close();
  ports_uninstall();
  console_install(nullptr);
  unlink(trace_path_.c_str());
}

// Keys an earlier run left unread come before these, since feed() appends. Output is flushed on
// both ways out, so screen() misses nothing.
bool ScreenSession::run(const std::string& keys, const std::function<void()>& body) {
  console_.feed(keys);
  try {
    body();
  } catch (const InputEnded&) {
    console_.flush();
    return false;
  }
  console_.flush();
  return true;
}

ScreenRun ScreenSession::capture(const std::string& keys, const std::function<void()>& body) {
  const bool returned = run(keys, body);
  return {returned, screen(), trace(), monitor_->state()};
}

std::string ScreenSession::trace() const {
  std::ifstream in(trace_path_);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}
