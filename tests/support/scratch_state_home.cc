// SPDX-License-Identifier: GPL-2.0-or-later
// The test binary's own state folder: programs the tests run in this process
// keep their journal and simulated monitor in a scratch folder, never in the
// user's, and it goes when the binary ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class ScratchStateHome : public testing::Environment {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/fq36adj-state-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    setenv("XDG_STATE_HOME", folder_.c_str(), 1);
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
