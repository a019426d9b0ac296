// Placeholder until the simulated monitor lands.
#include "sim/sim_monitor.h"

struct SimMonitor::Engine {};
void SimMonitor::EngineDeleter::operator()(Engine* e) const { delete e; }

SimMonitor::SimMonitor(SimState state) : state_(std::move(state)), engine_(new Engine) {}

PortOps SimMonitor::port_ops() {
  PortOps ops;
  ops.context = this;
  ops.port_out = [](void* c, uint16_t p, uint8_t v) {
    static_cast<SimMonitor*>(c)->port_out(p, v);
  };
  ops.port_in = [](void* c, uint16_t p) { return static_cast<SimMonitor*>(c)->port_in(p); };
  ops.interrupts_disable = [](void*) {};
  ops.interrupts_enable = [](void*) {};
  return ops;
}

void SimMonitor::port_out(uint16_t, uint8_t) { ++port_out_count_; }
uint8_t SimMonitor::port_in(uint16_t) {
  ++port_in_count_;
  return 0;
}
