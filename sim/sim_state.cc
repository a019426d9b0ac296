// Placeholder until the simulated monitor lands.
#include "sim/sim_state.h"

SimState sim_factory_default() { return SimState{}; }
bool sim_state_parse(const std::string&, SimState&, std::string&) { return true; }
std::string sim_state_serialize(const SimState&) { return "{}\n"; }
bool sim_state_load(const std::string&, SimState&, std::string&) { return true; }
bool sim_state_save(const std::string&, const SimState&, std::string&) { return true; }
