// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_kinds_windows.h"

#include <io.h>

#include <array>
#include <cwctype>

// Tells devices and directories from other names without opening them. The spelling is tested
// first, so a name that reads as a device is never looked up on the disk. A separate helper turns
// an open handle into a descriptor.
bool windows_device_name(const std::wstring& name) {
  if (name.rfind(L"\\\\.\\", 0) == 0 || name.rfind(L"//./", 0) == 0) return true;
  const size_t slash = name.find_last_of(L"\\/:");
  std::wstring base = slash == std::wstring::npos ? name : name.substr(slash + 1);
  // Cut at the first dot, so "C:\logs\com1.tar.gz" is compared as "COM1".
  base = base.substr(0, base.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
  static constexpr std::array<const wchar_t*, 6> PLAIN = {L"CON", L"PRN",    L"AUX",
                                                          L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : PLAIN) {
    if (base == device) return true;
  }
  // COM0 to COM9 match; "COM10" has five characters and does not.
  return base.size() == 4 && (base.rfind(L"COM", 0) == 0 || base.rfind(L"LPT", 0) == 0) &&
         base[3] >= L'0' && base[3] <= L'9';
}

std::string windows_file_kind(const std::wstring& name, DWORD& attributes, DWORD& error_code) {
  attributes = INVALID_FILE_ATTRIBUTES;
  error_code = 0;
  if (windows_device_name(name)) return "a device";
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    // Callers tell a failed lookup from a regular file only by this code, as both return empty.
    error_code = GetLastError();
    return {};
  }
  attributes = data.dwFileAttributes;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a directory";
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "a device";
  return {};
}

int windows_descriptor(HANDLE handle, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
  // The handle is consumed either way, so the caller must not close it.
  if (fd < 0) CloseHandle(handle);
  return fd;
}
