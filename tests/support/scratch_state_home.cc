// SPDX-License-Identifier: GPL-2.0-or-later
// The test binary's own state folder: programs the tests run in this process
// keep their journal and simulated monitor in a scratch folder, never in the
// user's, and it goes when the binary ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_folder.h"

namespace {

class ScratchStateHome : public testing::Environment {
 public:
  void SetUp() override {
    try {
      folder_ = scratch_folder_make("fq36adj-state-");
    } catch (const std::runtime_error&) {
      return;
    }
    scratch_state_home_point(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

[[maybe_unused]] testing::Environment* const scratch_state_home =
    testing::AddGlobalTestEnvironment(new ScratchStateHome);

}  // namespace
