// SPDX-License-Identifier: GPL-2.0-or-later
// The user's local application data, as Windows programs keep their state
// (it stays on this machine: a roaming profile does not carry it around).
#include <shlobj.h>
#include <windows.h>

#include "platform/win32_text.h"
#include "sim/sim_state_folder.h"

std::string sim_kept_state_default() {
  std::wstring folder(32768, L'\0');
  const DWORD n =
      GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), static_cast<DWORD>(folder.size()));
  if (n > 0 && n < folder.size()) {
    folder.resize(n);
  } else {
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) != S_OK) {
      CoTaskMemFree(known);
      return {};
    }
    folder = known;
    CoTaskMemFree(known);
  }
  return win32_narrow(folder) + "\\fq36adj\\monitor.json";
}

bool sim_state_folders_make(const std::string& path, std::string& error) {
  // From the first separator after the drive or share on.
  size_t from = path.rfind("\\\\", 0) == 0 ? path.find_first_of("/\\", 2) : 0;
  if (from != std::string::npos && path.size() > 2 && path[1] == ':') from = 2;
  for (size_t slash = path.find_first_of("/\\", from == std::string::npos ? 0 : from + 1);
       slash != std::string::npos; slash = path.find_first_of("/\\", slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!CreateDirectoryW(win32_wide(folder).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      error = "cannot make the state folder " + folder + ": " + win32_last_error_text();
      return false;
    }
  }
  return true;
}
