// SPDX-License-Identifier: GPL-2.0-or-later
// The lock beside a file, on Windows: LockFileEx on a byte far past the
// lock file's end (Windows' locks bar reads of the bytes they cover, and the
// holder's number at the start must stay readable). Closing the handle, or
// the process ending however it ends, gives the lock up.
#include <io.h>

#include <cstdlib>

#include "files/file_kinds_windows.h"
#include "files/file_lock.h"
#include "files/file_replacement.h"
#include "platform/win32_text.h"

namespace {

// Claims a file by locking one byte of a hidden companion file whose text gives the holder's
// process number. A claim first drops any earlier one, opens the companion and tries for the byte
// once. If it wins, it records its own number and keeps the descriptor; if it loses, it reads the
// number already there. Release empties the text, then closes the descriptor, which ends the lock.
constexpr DWORD LOCKED_BYTE_HIGH = 0x40000000;  // at 2^62, beyond any file

// Either separator ends the folder: "C:\run/state" gives "C:\run/.state.fq36lock".
std::string lock_name_of(const std::string& target) {
  const size_t slash = target.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + base + ".fq36lock";
}

long holder_of(HANDLE handle) {
  // The holder locks before it writes its number, so an empty file is looked at again, up to 20
  // times.
  for (int look = 0; look < 20; ++look) {
    char text[24] = {};
    // A zeroed offset makes each look read from the start, wherever the last one ended.
    OVERLAPPED at{};
    DWORD n = 0;
    if (ReadFile(handle, text, sizeof text - 1, &n, &at) && n > 0) {
      if (const long pid = std::strtol(text, nullptr, 10); pid > 0) return pid;
    }
    Sleep(1);
  }
  return 0;
}

bool lock_byte(HANDLE handle) {
  OVERLAPPED at{};
  at.OffsetHigh = LOCKED_BYTE_HIGH;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

bool truncated(HANDLE handle) {
  LARGE_INTEGER start{};
  // The pointer stays at the start, where claim then writes the number.
  return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) && SetEndOfFile(handle);
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

std::string file_lock_name(const std::string& name) {
  return lock_name_of(file_final_target(name));
}

bool FileLock::claim(const std::string& name, std::string& error, long& holder) {
  release();
  holder = 0;
  const std::string lock_name = file_lock_name(name);
  const std::wstring wide = win32_wide(lock_name);
  DWORD attributes = 0;
  DWORD code = 0;
  // A missing lock file gives an empty kind too and is created below.
  if (const std::string kind = windows_file_kind(wide, attributes, code); !kind.empty()) {
    error = "cannot lock " + name + ": " + lock_name + " is " + kind + ", not a regular file";
    return false;
  }
  // Sharing everything lets a second program open the file and reach the lock test, instead of
  // failing at the open.
  constexpr DWORD SHARING = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, SHARING, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    // A handle that only reads can still take the lock, but the number is then not written.
    handle = CreateFileW(wide.c_str(), GENERIC_READ, SHARING, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot lock " + name + ": " + lock_name + ": " + win32_last_error_text();
    return false;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = "cannot lock " + name + ": " + lock_name + " is not a regular file";
    CloseHandle(handle);
    return false;
  }
  if (!lock_byte(handle)) {
    code = GetLastError();
    const bool held = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING;
    holder = held ? holder_of(handle) : 0;
    error = held ? std::string("in use by ") + (holder ? "process " + std::to_string(holder)
                                                       : std::string("another program"))
                 : "cannot lock " + name + ": " + win32_error_text(code);
    CloseHandle(handle);
    return false;
  }
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\n";
  DWORD written = 0;
  // The result is not acted on: the byte is already locked, and the number only serves messages.
  [[maybe_unused]] const bool noted =
      truncated(handle) &&
      WriteFile(handle, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
  fd_ = windows_descriptor(handle, 0);
  return fd_ >= 0;
}

void FileLock::release() {
  if (fd_ >= 0) {
    // Emptied while the lock is still held; after the close this could wipe the next holder's
    // number.
    [[maybe_unused]] const bool cleared = truncated(handle_of(fd_));
    _close(fd_);
  }
  fd_ = -1;
}
