// SPDX-License-Identifier: GPL-2.0-or-later
// Runs one screen in this process against a fresh simulated monitor and a
// scripted console: keys in; screen bytes, link log and monitor state out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/pc_type.h"
#include "sim/sim_monitor.h"
#include "tests/support/link_log.h"
#include "tests/support/script_console.h"

// What one run of a screen leaves: whether it returned before the keys ran
// out, the screen bytes, the link log and the monitor's state after it.
struct ScreenRun {
  bool returned = false;
  std::string screen;
  std::string trace;
  SimState state;
  std::vector<std::string> writes() const { return trace_lines(trace, "W "); }
  std::vector<std::string> reads() const { return trace_lines(trace, "R "); }
};

class ScreenSession {
 public:
  // The PC type is settled for the session: its port profile and highlight.
  explicit ScreenSession(SimState state = sim_factory_default(), PcType type = PcType::com1);
  ~ScreenSession();

  // Runs body with the script as input; end of input ends it quietly.
  // True when the body returned by itself, false when input ran out.
  bool run(const std::string& keys, const std::function<void()>& body);
  // Runs body as run() does and keeps everything the session holds after it.
  ScreenRun capture(const std::string& keys, const std::function<void()>& body);

  const std::string& screen() const { return console_.output(); }
  std::string trace() const;  // the link log written during the session
  SimMonitor& monitor() { return *monitor_; }
  ScriptConsole& console() { return console_; }

 private:
  ScriptConsole console_;
  std::unique_ptr<SimMonitor> monitor_;
  std::string trace_path_;
};
