// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include <random>
#include <stdexcept>

#include "platform/win32_text.h"
#include "tests/support/scratch_folder.h"

std::string scratch_folder_make(const std::string& prefix) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPathW failed");
  // Wine reuses small process numbers, and the runs' folders are kept for
  // the tests to look into: the name is drawn at random.
  static std::mt19937_64 draw{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = win32_narrow(temp) + prefix + std::to_string(draw() % 1000000000);
    if (CreateDirectoryW(win32_wide(name).c_str(), nullptr)) return name;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("CreateDirectoryW failed");
}

void scratch_state_home_point(const std::string& folder) {
  SetEnvironmentVariableW(L"LOCALAPPDATA", win32_wide(folder).c_str());
}
