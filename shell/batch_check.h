// SPDX-License-Identifier: GPL-2.0-or-later
// The checks of a batch command line that need all of it: modifiers
// without their operation, options that cannot go together, a backup that
// would overwrite the file a load reads.
#pragma once

#include <optional>
#include <string>

#include "shell/batch.h"
#include "shell/pc_type.h"

// What else the command line says, beside the batch request.
struct BatchCommandLine {
  std::optional<PcType> pc_type;  // the PCTYPE argument
  bool probe = false;
  bool full_menu = false;
  bool history = false;  // --history: the journal read back, no batch operation
};

// Empty when the command line is fine, else one line saying why not.
std::string batch_check(const BatchRequest& request, const BatchCommandLine& line);
