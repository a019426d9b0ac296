// Runs one screen in this process against a fresh simulated monitor and a
// scripted console: keys in; screen bytes, link log and monitor state out.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/pc_type.h"
#include "sim/sim_monitor.h"
#include "tests/support/script_console.h"

class ScreenSession {
 public:
  // The PC type is settled for the session: its port profile and highlight.
  explicit ScreenSession(SimState state = sim_factory_default(), PcType type = PcType::com1);
  ~ScreenSession();

  // Runs body with the script as input; end of input ends it quietly.
  // True when the body returned by itself, false when input ran out.
  bool run(const std::string& keys, const std::function<void()>& body);

  const std::string& screen() const { return console_.output(); }
  std::string trace() const;  // the link log written during the session
  SimMonitor& monitor() { return *monitor_; }
  ScriptConsole& console() { return console_; }

 private:
  ScriptConsole console_;
  std::unique_ptr<SimMonitor> monitor_;
  std::string trace_path_;
};
