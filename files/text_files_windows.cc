// SPDX-License-Identifier: GPL-2.0-or-later
// Files the program reads, on Windows: names are UTF-16 to the system, a
// device or a directory is refused before anything is opened, and letter
// case never matters (the file system ignores it, as DOS did).
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

#include "files/file_kinds_windows.h"
#include "files/text_files.h"
#include "platform/win32_text.h"

namespace {

std::string refusal(const std::string& name, const std::string& why) {
  return "cannot read " + name + ": " + why;
}

int errno_of(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
}

}  // namespace

std::FILE* regular_file_open(const std::string& name, size_t limit, std::string& error) {
  const std::wstring wide = win32_wide(name);
  DWORD attributes = 0;
  DWORD code = 0;
  const std::string kind = name.empty() ? std::string() : windows_file_kind(wide, attributes, code);
  if (name.empty()) code = ERROR_FILE_NOT_FOUND;
  if (!kind.empty()) {
    error = refusal(name, "it is " + kind + ", not a regular file");
    errno = EINVAL;
    return nullptr;
  }
  if (code != 0) {
    error = refusal(name, win32_error_text(code));
    errno = errno_of(code);
    return nullptr;
  }
  // Shared for writing and deleting: a replacement by another program may
  // go on meanwhile, as on Linux; what is read is the file as opened.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    code = GetLastError();
    error = refusal(name, win32_error_text(code));
    errno = errno_of(code);
    return nullptr;
  }
  // Looked at again on the open handle: what was looked at is what is read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = refusal(name, "it is not a regular file");
    CloseHandle(handle);
    errno = EINVAL;
    return nullptr;
  }
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  if (size > limit) {
    error = refusal(name, "it holds more than " + std::to_string(limit) + " bytes");
    CloseHandle(handle);
    errno = EINVAL;
    return nullptr;
  }
  const int fd = windows_descriptor(handle, _O_RDONLY | _O_BINARY);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "rb");
  if (!file) {
    error = refusal(name, std::strerror(errno));
    if (fd >= 0) _close(fd);
    errno = EINVAL;
  }
  return file;
}

// Windows' file systems ignore letter case, as DOS did: a name is the file's.
std::string data_file_name(const char* name) { return name; }

std::FILE* data_file_open(const char* name) {
  std::string error;
  return regular_file_open(name, DATA_FILE_LIMIT, error);
}
