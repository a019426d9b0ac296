// SPDX-License-Identifier: GPL-2.0-or-later
// Windows' names are UTF-16, the program's strings UTF-8: every name goes
// through these on its way to and from the system; and Windows' own words
// for an error code. Windows only.
#pragma once

#include <string>
#include <string_view>

std::wstring win32_wide(std::string_view utf8);
std::string win32_narrow(std::wstring_view utf16);
// The system's message for an error code (GetLastError), one line without
// the final period and line end: "Access is denied".
std::string win32_error_text(unsigned long code);
// The same for the calling thread's last error.
std::string win32_last_error_text();
