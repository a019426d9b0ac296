// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_backend.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "files/file_lock.h"
#include "files/state_folder.h"
#include "platform/environment.h"
#include "sim/sim_monitor.h"
#include "sim/sim_state.h"

namespace {

// A technician reads the screen's status line faster with ~ for the home folder.
std::string shown_path(const std::string& path, const std::optional<std::string>& home) {
  if (home && !home->empty() && path.rfind(*home + "/", 0) == 0) {
    return "~" + path.substr(home->size());
  }
  return path;
}

// A monitor answering at once would give a watch thousands of readings a
// second; 30 a second is as fast as a reader follows.
constexpr uint32_t SIM_READING_PAUSE_MS = 33;

class SimBackend : public LinkBackend {
 public:
  SimBackend(SimState state, std::string state_file, std::unique_ptr<FileLock> lock,
             std::string note)
      : monitor_(std::move(state)),
        state_file_(std::move(state_file)),
        lock_(std::move(lock)),
        note_(std::move(note)) {}

  PortOps port_ops() override { return monitor_.port_ops(); }
  // The monitor is here: its state is handed over, not read byte by byte.
  std::optional<MonitorSnapshot> read_monitor(const MonitorReadProgress&) override {
    const SimState& state = monitor_.state();
    return MonitorSnapshot{{state.eeprom.begin(), state.eeprom.end()},
                           {state.status.begin(), state.status.end()},
                           {state.dacs.begin(), state.dacs.end()},
                           true};
  }
  // The monitor answers on whatever ports the profile names.
  bool attach(uint16_t, uint16_t, std::string&) override { return true; }
  std::string describe() const override { return "simulated monitor"; }
  std::string start_note() const override { return note_; }
  std::string where() const override { return "simulated"; }
  uint32_t reading_pause_ms() const override { return SIM_READING_PAUSE_MS; }
  std::string kept_file() const override { return state_file_; }

  bool finish(std::string& error) override {
    const std::string path = std::exchange(state_file_, std::string());
    const bool saved = path.empty() || sim_state_save(path, monitor_.state(), error);
    if (!saved) error += "; this run's changes to the simulated monitor are lost";
    lock_.reset();  // only once the state is written
    return saved;
  }

 private:
  SimMonitor monitor_;
  std::string state_file_;  // empty: nothing to save, or saved already
  std::unique_ptr<FileLock> lock_;
  std::string note_;
};

}  // namespace

std::string sim_kept_state_path(const std::optional<std::string>& xdg_state_home,
                                const std::optional<std::string>& home) {
  return state_file_path(xdg_state_home, home, "monitor.json");
}

std::unique_ptr<LinkBackend> sim_backend_open(const LinkOptions& options, std::string& error) {
  const auto home = platform_getenv("HOME");
  std::string path = options.state_file;
  std::string note;
  std::string not_kept;  // why the kept state is not used
  if (path.empty() && !options.sim_fresh) {
    const auto xdg = platform_getenv("XDG_STATE_HOME");
    path = sim_kept_state_path(xdg, home);
    not_kept = path.empty() ? "HOME is not set to a folder"
                            : make_folders_below(state_folder_base(xdg, home), path);
    if (!not_kept.empty()) {
      path.clear();
      // A script must not run on a monitor that forgets, unknown to it.
      if (options.unattended) {
        error = "cannot keep the simulated monitor's state: " + not_kept +
                "; name a state file with --sim-state=FILE, or start afresh with --sim-fresh";
        return nullptr;
      }
    }
  }
  if (path.empty()) {
    note = "simulated monitor, factory default, not kept" +
           (not_kept.empty() ? std::string() : " (" + not_kept + ")");
  } else {
    note = "simulated monitor, state in " + shown_path(path, home);
  }
  SimState state = sim_factory_default();
  std::unique_ptr<FileLock> lock;
  if (!path.empty()) {
    // Claimed from before the load to after the save, as a real monitor's
    // port is, so a second program can neither read a state about to change
    // nor undo a change at its own end. Refused at once rather than waited
    // for: the holder may be an interactive run that lasts hours, and a
    // script learns more from a refusal than from a stall.
    lock = std::make_unique<FileLock>();
    long holder = 0;
    if (!lock->claim(path, error, holder)) {
      if (error.rfind("in use by ", 0) == 0) {
        error = "simulated monitor " + error + " (its state file is " + path + ")";
      }
      return nullptr;
    }
    // A fresh start reads nothing; a file named beside it is still written.
    if (!options.sim_fresh && !sim_state_load(path, state, error)) return nullptr;
    if (error = sim_state_save_refusal(path); !error.empty()) return nullptr;
  }
  return std::make_unique<SimBackend>(std::move(state), path, std::move(lock), note);
}
