// SPDX-License-Identifier: GPL-2.0-or-later
#include <stdlib.h>

#include <stdexcept>

#include "tests/support/scratch_folder.h"

// Creates the folder with mkdtemp, which overwrites the six X's in place, so pattern already holds
// the final path when returned.
std::string scratch_folder_make(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void scratch_state_home_point(const std::string& folder) {
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
}
