// SPDX-License-Identifier: GPL-2.0-or-later
// avrdude for Windows, found on PATH; the firmware beside fq36adj.exe (the
// zip's bridge\fq36bridge.hex).
#include <process.h>
#include <windows.h>

#include <cerrno>

#include "platform/win32_text.h"
#include "ports/bridge_flash_platform.h"

const char* const BRIDGE_FLASH_SEPARATORS = "/\\";

std::string bridge_flash_program_path() {
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return win32_narrow(path);
}

bool bridge_flash_regular_file(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

int bridge_flash_run(const std::vector<std::string>& args) {
  // The C runtime joins the arguments with spaces: each is quoted, and a
  // name with a space stays one argument.
  std::vector<std::wstring> quoted;
  for (const std::string& arg : args) quoted.push_back(L"\"" + win32_wide(arg) + L"\"");
  std::vector<const wchar_t*> argv;
  for (const std::wstring& arg : quoted) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  const intptr_t status = _wspawnvp(_P_WAIT, win32_wide(args[0]).c_str(), argv.data());
  return status < 0 ? -1 : static_cast<int>(status);
}
