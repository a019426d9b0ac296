// SPDX-License-Identifier: GPL-2.0-or-later
// The user's local application data, as Windows programs keep their state
// (it stays on this machine: a roaming profile does not carry it around).
#include <windows.h>

#include "platform/win32_text.h"
#include "sim/sim_state_folder.h"

std::string sim_kept_state_default(std::string& not_kept) {
  std::wstring base(32768, L'\0');
  const DWORD n =
      GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), static_cast<DWORD>(base.size()));
  if (n == 0 || n >= base.size()) {
    not_kept = "LOCALAPPDATA is not set to a folder";
    return {};
  }
  base.resize(n);
  const DWORD attributes = GetFileAttributesW(base.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    not_kept = win32_narrow(base) + " is not a folder";
    return {};
  }
  const std::string folder = win32_narrow(base) + "\\fq36adj";
  if (!CreateDirectoryW(win32_wide(folder).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    not_kept = "cannot make the state folder " + folder + ": " + win32_last_error_text();
    return {};
  }
  not_kept.clear();
  return folder + "\\monitor.json";
}
