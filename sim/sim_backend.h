// The simulated monitor as a link backend: it starts from the state file
// (the factory default without one) and saves its state there at the finish.
#pragma once

#include <memory>
#include <string>

#include "platform/link_backend.h"

std::unique_ptr<LinkBackend> sim_backend_open(const LinkOptions& options, std::string& error);
