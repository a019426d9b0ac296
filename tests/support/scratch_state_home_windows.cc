// SPDX-License-Identifier: GPL-2.0-or-later
// The test binary's own state folder on Windows: %LOCALAPPDATA% points into a
// scratch folder for the length of the binary, never at the user's.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/win32_text.h"
#include "tests/support/scratch_folder.h"

namespace {

class ScratchStateHome : public testing::Environment {
 public:
  void SetUp() override {
    folder_ = scratch_folder_make("fq36adj-state-");
    SetEnvironmentVariableW(L"LOCALAPPDATA", win32_wide(folder_).c_str());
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
