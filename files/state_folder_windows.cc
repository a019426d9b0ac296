// SPDX-License-Identifier: GPL-2.0-or-later
// The state folder on Windows: %LOCALAPPDATA%\fq36adj, where Windows
// programs keep what outlives a run on this machine (a roaming profile does
// not carry it around). The XDG and HOME variables mean nothing there.
#include <windows.h>

#include "files/state_folder.h"
#include "platform/win32_text.h"

namespace {

std::string local_app_data() {
  std::wstring folder(32768, L'\0');
  const DWORD n =
      GetEnvironmentVariableW(L"LOCALAPPDATA", folder.data(), static_cast<DWORD>(folder.size()));
  if (n == 0 || n >= folder.size()) return {};
  folder.resize(n);
  return win32_narrow(folder);
}

}  // namespace

std::string state_file_path(const std::optional<std::string>&, const std::optional<std::string>&,
                            const std::string& file) {
  const std::string base = local_app_data();
  return base.empty() ? std::string() : base + "\\fq36adj\\" + file;
}

std::string state_folder_base(const std::optional<std::string>&,
                              const std::optional<std::string>&) {
  return local_app_data();
}

std::string make_folders_below(const std::string& base, const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32_wide(base).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return base + " is not a folder";
  }
  for (size_t slash = path.find_first_of("/\\", base.size() + 1); slash != std::string::npos;
       slash = path.find_first_of("/\\", slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!CreateDirectoryW(win32_wide(folder).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return "cannot make the state folder " + folder + ": " + win32_last_error_text();
    }
  }
  return {};
}
