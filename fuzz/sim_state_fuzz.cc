// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary text to the state file parser: it must never crash; a
// refusal is one non-empty line, and an accepted state writes out and reads
// back as the same state, and what is saved is never too large to be loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sim/sim_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  SimState state = sim_factory_default();
  std::string error;
  if (!sim_state_parse(text, state, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    if (!(state == sim_factory_default())) std::abort();
    return 0;
  }
  const std::string saved = sim_state_serialize(state);
  if (saved.size() > SIM_STATE_FILE_LIMIT) std::abort();
  SimState back = sim_factory_default();
  if (!sim_state_parse(saved, back, error)) std::abort();
  if (!(back == state)) std::abort();
  return 0;
}
