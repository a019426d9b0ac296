// SPDX-License-Identifier: GPL-2.0-or-later
#include <windows.h>

#include "platform/identity.h"
#include "platform/win32_text.h"

std::string platform_user_name() {
  wchar_t name[257] = {};
  // The size counts wide characters: 256, the longest account name Windows allows, plus the
  // terminating null. A failed call gives an empty name.
  DWORD size = 257;
  return GetUserNameW(name, &size) ? win32_narrow(name) : std::string();
}

std::string platform_host_name() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return GetComputerNameW(name, &size) ? win32_narrow(name) : std::string();
}
