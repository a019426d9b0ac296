#include "sim/sim_backend.h"

#include <utility>

#include "platform/file_lock.h"
#include "sim/sim_monitor.h"
#include "sim/sim_state.h"

namespace {

class SimBackend : public LinkBackend {
 public:
  SimBackend(SimState state, std::string state_file, std::unique_ptr<FileLock> lock)
      : monitor_(std::move(state)), state_file_(std::move(state_file)), lock_(std::move(lock)) {}

  PortOps port_ops() override { return monitor_.port_ops(); }
  // The monitor answers on whatever ports the profile names.
  bool attach(uint16_t, uint16_t, std::string&) override { return true; }
  std::string describe() const override { return "simulated monitor"; }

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
};

}  // namespace

std::unique_ptr<LinkBackend> sim_backend_open(const LinkOptions& options, std::string& error) {
  SimState state = sim_factory_default();
  std::unique_ptr<FileLock> lock;
  if (!options.state_file.empty()) {
    // Claimed from before the load to after the save, as a real monitor's
    // port is, so a second program can neither read a state about to change
    // nor undo a change at its own end. Refused at once rather than waited
    // for: the holder may be an interactive run that lasts hours, and a
    // script learns more from a refusal than from a stall.
    lock = std::make_unique<FileLock>();
    long holder = 0;
    if (!lock->claim(options.state_file, error, holder)) {
      if (error.rfind("in use by ", 0) == 0) {
        error = "simulated monitor " + error + " (its state file is " + options.state_file + ")";
      }
      return nullptr;
    }
    if (!sim_state_load(options.state_file, state, error)) return nullptr;
    if (error = sim_state_save_refusal(options.state_file); !error.empty()) return nullptr;
  }
  return std::make_unique<SimBackend>(std::move(state), options.state_file, std::move(lock));
}
