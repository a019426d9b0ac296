// SPDX-License-Identifier: GPL-2.0-or-later
// What the Windows rows of files/ share: what a name is before anything is
// opened, and handles as the C runtime's descriptors. Windows only.
#pragma once

#include <windows.h>

#include <string>

// "a directory", "a device": what keeps a name from being read or written
// as a regular file, found without opening it (a COM port's open alone
// moves its lines); empty for a regular file or a free name. error_code is
// Windows' error when the name cannot be looked at (ERROR_FILE_NOT_FOUND
// for a free name), else 0.
std::string windows_file_kind(const std::wstring& name, DWORD& attributes, DWORD& error_code);
// A name that Windows gives a device whatever the folder: CON, NUL, COM1,
// LPT1 and the like (with any extension), and \\.\ names.
bool windows_device_name(const std::wstring& name);
// An open handle as a C runtime descriptor (closed with close()); -1 when
// the runtime refuses it, the handle then closed.
int windows_descriptor(HANDLE handle, int flags);
