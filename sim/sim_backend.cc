#include "sim/sim_backend.h"

#include <utility>

#include "sim/sim_monitor.h"
#include "sim/sim_state.h"

namespace {

class SimBackend : public LinkBackend {
 public:
  SimBackend(SimState state, std::string state_file)
      : monitor_(std::move(state)), state_file_(std::move(state_file)) {}

  PortOps port_ops() override { return monitor_.port_ops(); }
  // The monitor answers on whatever ports the profile names.
  bool attach(uint16_t, uint16_t, std::string&) override { return true; }
  std::string describe() const override { return "simulated monitor"; }

  bool finish(std::string& error) override {
    const std::string path = std::exchange(state_file_, std::string());
    return path.empty() || sim_state_save(path, monitor_.state(), error);
  }

 private:
  SimMonitor monitor_;
  std::string state_file_;  // empty: nothing to save, or saved already
};

}  // namespace

std::unique_ptr<LinkBackend> sim_backend_open(const LinkOptions& options, std::string& error) {
  SimState state = sim_factory_default();
  if (!options.state_file.empty() && !sim_state_load(options.state_file, state, error)) {
    return nullptr;
  }
  return std::make_unique<SimBackend>(std::move(state), options.state_file);
}
