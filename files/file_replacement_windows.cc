// SPDX-License-Identifier: GPL-2.0-or-later
// Files replaced the Windows way: the temporary is written through to the
// disk and put in place by ReplaceFileW (the old file's attributes and
// security stay) or, for a new name, MoveFileExW; names are UTF-16 to the
// system; a device or a directory is refused before anything is opened.
#include <fcntl.h>
#include <io.h>

#include <csignal>
#include <cstdlib>
#include <cwctype>

#include "files/file_kinds_windows.h"
#include "files/file_replacement.h"
#include "platform/win32_text.h"

// Nothing to hold on Windows: ReplaceFileW and MoveFileExW work by name
// (and Windows lets no program swap a folder for a link to another user's).
class FilePlace {};

namespace {

// Each open temporary takes one slot. The paths lie in fixed arrays, so the clean-up at exit needs
// no allocation and no live FileReplacement object.
constexpr int TEMPORARY_SLOTS = 6;
constexpr size_t SLOT_CHARACTERS = 32768;  // the longest path Windows takes
wchar_t temporary_paths[TEMPORARY_SLOTS][SLOT_CHARACTERS];
volatile std::sig_atomic_t temporary_used[TEMPORARY_SLOTS] = {};

// Limits how much of the target's name goes into the temporary's. With the dot, the 9 characters
// of the mark and up to 10 digits of process number, 200 characters give at most 220, below the
// usual limit of 255 for one name.
constexpr size_t NAME_PART_MAX = 200;

std::string reason(const std::string& name, const std::string& why) {
  return "cannot write " + name + ": " + why;
}

size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

// "d/a.txt" gives "d", a bare "a.txt" gives ".", and "/a.txt" keeps its slash, because an empty
// string would not name the root.
std::string folder_of(const std::string& path) {
  const size_t slash = last_separator(path);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = last_separator(path);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For "d/image.txt" this is ".image.txt.fq36tmp.", without the folder. create appends the process
// number to it and remove_stale searches by it, so both must build the name here.
std::string temporary_prefix(const std::string& target) {
  return "." + base_of(target).substr(0, NAME_PART_MAX) + std::string(REPLACEMENT_MARK);
}

// A handle that only reads attributes: it moves nothing and locks nothing.
HANDLE attributes_handle(const std::wstring& name) {
  return CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The final target of a symbolic link or junction, as a plain path.
std::string resolved_path(const std::wstring& name) {
  HANDLE handle = attributes_handle(name);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path(SLOT_CHARACTERS, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                            FILE_NAME_NORMALIZED);
  CloseHandle(handle);
  // When the buffer is too small the call returns the size it needs, so a count at or above the
  // buffer's size is a failure too.
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  // The UNC form is tested first because it also begins with the shorter prefix.
  // "\\?\UNC\srv\share\a" loses 8 characters and gets two backslashes back, giving
  // "\\srv\share\a"; "\\?\C:\a" loses 4 and becomes "C:\a".
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return win32_narrow(path);
}

// Clears the temporaries that ended processes left for this target. It works on the resolved
// target, so that it searches the folder where create puts the new one.
void remove_stale(const std::string& target) {
  const std::string prefix = temporary_prefix(target);
  const std::string folder = folder_of(target);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(win32_wide(folder + "\\" + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string entry = win32_narrow(found.cFileName);
    // The search pattern can also match a file's short 8.3 name, so an entry may be shorter than
    // the prefix. Without the min, substr would throw.
    const std::string digits = entry.substr(std::min(prefix.size(), entry.size()));
    // Only a name ending in digits alone can be a temporary. In this loop continue goes to the
    // FindNextFileW condition, so a skipped entry does not stop the search.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const unsigned long pid = std::strtoul(digits.c_str(), nullptr, 10);
    // This process may have another replacement of the same file open; create deals with a
    // leftover of its own number.
    if (pid == GetCurrentProcessId()) continue;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    // A handle means that a process of this number can still be opened, so its file is kept.
    if (process) {
      CloseHandle(process);
      continue;
    }
    // Only a process that is gone: one we may not open is alive all the same.
    if (GetLastError() == ERROR_INVALID_PARAMETER) {
      DeleteFileW(win32_wide(folder + "\\" + entry).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Returns an empty string when the write may go on, otherwise the whole message. On success target
// holds the path to write and exists tells whether a file is there. Every message uses the
// caller's name, even when the trouble lies with a link's target.
std::string settle_target(const std::string& name, bool force, std::string& target, bool& exists,
                          bool renamed = true) {
  (void)renamed;  // Windows has no sticky folders: whoever may write may replace
  if (name.empty()) return "cannot write a file without a name";
  target = name;
  exists = false;
  std::wstring wide = win32_wide(name);
  DWORD attributes = 0;
  DWORD code = 0;
  std::string kind = windows_file_kind(wide, attributes, code);
  if (!kind.empty()) return reason(name, "it is " + kind + ", not a regular file");
  // A free name is no error: exists stays false and target stays the name as given. A missing
  // folder has another code and is refused on the next line.
  if (code == ERROR_FILE_NOT_FOUND) return {};
  if (code != 0) return reason(name, win32_error_text(code));
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    target = resolved_path(wide);
    if (target.empty()) return reason(name, "it is a symbolic link to a missing file");
    wide = win32_wide(target);
    // The first look was at the link, so kind and attributes are taken again from the target. A
    // link to a directory is refused here, and the read-only test below sees the target's own
    // attribute.
    kind = windows_file_kind(wide, attributes, code);
    if (!kind.empty()) return reason(name, "it is " + kind + ", not a regular file");
    if (code != 0) return reason(name, win32_error_text(code));
  }
  exists = true;
  // force skips only the read-only and hard-link tests. The kind of file and the system errors
  // were settled above and refuse in either case.
  if (force) return {};
  if (attributes & FILE_ATTRIBUTE_READONLY) return reason(name, "it is read-only, so it is kept");
  HANDLE handle = attributes_handle(wide);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  // The link count is 1 for an ordinary file, so 2 or more means another name shares its data. If
  // the count cannot be read, the file is not refused on that ground.
  if (known && info.nNumberOfLinks > 1) {
    return reason(name, "it has " + std::to_string(info.nNumberOfLinks) +
                            " hard links, which a replacement would split, so it is kept");
  }
  return {};
}

// Enters a path in the list cleared at exit and returns its index, or -1 when the list is full,
// the path is too long or the exit handler could not be registered. The temporary can still be
// used with -1; it is just not listed.
int slot_take(const std::wstring& path) {
  // A static initialiser runs once, so the handler is registered with the first temporary and not
  // again for later ones.
  static const bool at_exit = std::atexit(file_replacements_remove_all) == 0;
  if (!at_exit || path.size() >= SLOT_CHARACTERS) return -1;
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i]) continue;
    path.copy(temporary_paths[i], path.size());
    temporary_paths[i][path.size()] = L'\0';
    // Set only after the path and its closing zero are in place, since
    // file_replacements_remove_all may run at any moment and reads the path of every slot marked
    // used.
    temporary_used[i] = 1;
    return i;
  }
  return -1;
}

void slot_free(int slot) {
  if (slot >= 0) temporary_used[slot] = 0;
}

// ReplaceFileW wants whole paths.
std::wstring full_path(const std::wstring& name) {
  std::wstring full(SLOT_CHARACTERS, L'\0');
  const DWORD n =
      GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // On failure, or when the path does not fit, the name is handed back unchanged and the call that
  // uses it reports the error.
  if (n == 0 || n >= full.size()) return name;
  full.resize(n);
  return full;
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Loops until all of text is out, since one call may take only part of it. On failure code holds
// the system error and the bytes already written stay in the file. An empty text succeeds without
// a call.
bool write_all(int fd, std::string_view text, DWORD& code) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD n = 0;
    // WriteFile counts in 32 bits, so a larger text goes in pieces of at most 1 MiB: 2.5 MiB takes
    // at least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1 << 20));
    if (!WriteFile(handle_of(fd), text.data() + done, chunk, &n, nullptr)) {
      code = GetLastError();
      return false;
    }
    // A call that succeeds but writes nothing would repeat this loop for ever, so it is taken as a
    // full disk.
    if (n == 0) {
      code = ERROR_DISK_FULL;
      return false;
    }
    done += n;
  }
  return true;
}

}  // namespace

std::string file_final_target(const std::string& name) {
  const std::wstring wide = win32_wide(name);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return name;
  }
  const std::string target = resolved_path(wide);
  // The link's own name stands in when its target cannot be opened, so callers never get an empty
  // path for a non-empty name.
  return target.empty() ? name : target;
}

namespace {

// The volume and file index where the file exists, else the full path of the
// name, in one letter case (names differ in case only never name two files).
std::string identity_of(const std::string& name) {
  const std::wstring target = win32_wide(file_final_target(name));
  // A device name is not opened even for its attributes; it is compared by its path below.
  if (!windows_device_name(target)) {
    HANDLE handle = attributes_handle(target);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (known) {
      // The words "file" and "name" keep the two kinds of identity apart, so a path can never
      // equal a set of index numbers. Two hard links to one file give the same numbers and count
      // as the same file.
      return "file " + std::to_string(info.dwVolumeSerialNumber) + ":" +
             std::to_string(info.nFileIndexHigh) + ":" + std::to_string(info.nFileIndexLow);
    }
  }
  std::wstring full = full_path(target);
  for (wchar_t& c : full) c = static_cast<wchar_t>(std::towlower(c));
  return "name " + win32_narrow(full);
}

}  // namespace

bool files_same(const std::string& a, const std::string& b) {
  // Empty names are ruled out first, so two of them do not count as one file.
  return !a.empty() && !b.empty() && identity_of(a) == identity_of(b);
}

std::string file_write_refusal(const std::string& name, bool force) {
  std::string target;
  bool exists = false;
  // Runs the same checks as create and drops the target. The answer holds for this moment only, so
  // create checks again.
  return settle_target(name, force, target, exists);
}

bool FileReplacement::create(const std::string& name, std::string& error, bool force) {
  // The object holds one temporary at a time: calling create again drops an uncommitted one, even
  // if the new name is then refused.
  abandon();
  bool exists = false;
  std::string target;
  error = settle_target(name, force, target, exists);
  if (!error.empty()) return false;
  remove_stale(target);
  const size_t slash = last_separator(target);
  // The folder is kept with its separator, so process 42 replacing "d/image.txt" writes
  // "d/.image.txt.fq36tmp.42". Being in the target's folder, the temporary can be put in place by
  // a rename, without copying data.
  const std::string temporary = target.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                                temporary_prefix(target) + std::to_string(GetCurrentProcessId());
  const std::wstring wide = win32_wide(temporary);
  HANDLE handle = INVALID_HANDLE_VALUE;
  // CREATE_NEW never opens an existing file. A leftover with this process's own number, which
  // remove_stale passes over, is deleted after the first try and the creation is tried once more.
  for (int attempt = 0; attempt < 2 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    // Hidden, as the leading dot hides it on Linux; written through, so that
    // the replacement puts a file on the disk in place, not one in a cache.
    handle = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS && attempt == 0) {
      DeleteFileW(wide.c_str());
    }
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = reason(name, win32_last_error_text());
    return false;
  }
  const int fd = windows_descriptor(handle, _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    DeleteFileW(wide.c_str());
    error = reason(name, "the C runtime has no descriptor left");
    return false;
  }
  // The members are set only once nothing more can fail, so after a refusal the object holds no
  // temporary and write and commit report that no file is being written.
  name_ = name;
  target_ = target;
  temporary_ = temporary;
  fd_ = fd;
  slot_ = slot_take(wide);
  return true;
}

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::write(std::string_view text, std::string& error) {
  if (fd_ < 0) {
    error = "no file is being written";
    return false;
  }
  DWORD code = 0;
  if (write_all(fd_, text, code)) return true;
  error = reason(name_, win32_error_text(code));
  // After a failed write the temporary may hold part of the text. Dropping it here makes a later
  // commit fail instead of putting a cut-off file in place.
  abandon();
  return false;
}

bool FileReplacement::commit(std::string_view text, std::string& error,
                             const std::function<bool(std::string& error)>& before_rename) {
  // A failed write has already set the reason and abandoned the temporary, so the second step is
  // not reached.
  return write(text, error) && commit(error, before_rename);
}

bool FileReplacement::commit(std::string& error,
                             const std::function<bool(std::string& error)>& before_rename) {
  if (fd_ < 0) {
    error = "no file is being written";
    return false;
  }
  DWORD code = 0;
  // Reads code at the moment it is called, so each failing step stores its error there first. The
  // abandon comes after the message, because its own system calls could change the last error.
  auto fail = [&] {
    error = reason(name_, win32_error_text(code));
    abandon();
    return false;
  };
  // The text must reach the disk before the old file goes, or a power loss could leave the new
  // name with missing data.
  if (!FlushFileBuffers(handle_of(fd_))) {
    code = GetLastError();
    return fail();
  }
  const int fd = fd_;
  // Cleared before the close so that a later abandon cannot close the number a second time, when
  // it might belong to another file. The close itself must come before the replacement, because
  // the temporary was opened without sharing and could not be moved while open.
  fd_ = -1;
  _close(fd);
  // The last point at which the old file can still be kept. The callback's own reason stays in
  // error, and abandon removes the finished temporary.
  if (before_rename && !before_rename(error)) {
    abandon();
    return false;
  }
  const std::wstring temporary = full_path(win32_wide(temporary_));
  const std::wstring target = full_path(win32_wide(target_));
  // The temporary was hidden only while it was one.
  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  // Looked up again now and not taken from create, since the target may have appeared or gone
  // while the text was being written.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool replacing = attributes != INVALID_FILE_ATTRIBUTES;
  // A read-only file gets here only when forced: it is replaced, and the new
  // one is read-only in turn, as the old one's mode stays on Linux.
  const bool read_only = replacing && (attributes & FILE_ATTRIBUTE_READONLY);
  // Windows refuses to replace a read-only file, so the attribute is taken off for the
  // replacement.
  if (read_only) SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  bool placed = replacing && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
  if (replacing && !placed) code = GetLastError();
  // A new name, or a file system without ReplaceFileW: a plain move.
  if (!placed && (!replacing || code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED)) {
    placed = MoveFileExW(temporary.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!placed) code = GetLastError();
  }
  // Runs whether or not the replacement worked: the name holds the new file after a success and
  // the old one after a failure, and either is made read-only again.
  if (read_only) SetFileAttributesW(target.c_str(), attributes);
  if (!placed) return fail();
  // The file now has its final name. With the temporary's name cleared and the slot freed, neither
  // the destructor nor the exit handler tries to delete it.
  temporary_.clear();
  slot_free(slot_);
  slot_ = -1;
  return true;
}

// May be called at any time and more than once; with nothing open it does nothing. The close must
// come before the deletion, because the file was opened without sharing and Windows would refuse
// to delete it.
void FileReplacement::abandon() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) DeleteFileW(win32_wide(temporary_).c_str());
  temporary_.clear();
  slot_free(slot_);
  slot_ = -1;
}

bool file_replace(const std::string& name, std::string_view text, std::string& error, bool force) {
  FileReplacement file;
  // When either step fails, file goes out of scope and its destructor drops whatever temporary is
  // left.
  return file.create(name, error, force) && file.commit(text, error);
}

void file_replacements_remove_all() {
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i]) DeleteFileW(temporary_paths[i]);
    temporary_used[i] = 0;
  }
}

namespace {

int regular_file_open_for_writing(const std::string& name, bool append, bool force,
                                  std::string& error) {
  std::string target;
  bool exists = false;
  error = settle_target(name, force, target, exists, false);
  if (!error.empty()) return -1;
  // Opens the caller's name and not the resolved target: the system follows the link itself, and
  // writing in place leaves the link as it is.
  const std::wstring wide = win32_wide(name);
  // Never forced past a read-only file.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    error = reason(name, "it is read-only, so it is kept");
    return -1;
  }
  // Appending through FILE_APPEND_DATA alone: every write goes to the end.
  HANDLE handle =
      CreateFileW(wide.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = reason(name, win32_last_error_text());
    return -1;
  }
  // A last check on the handle itself, in case the name leads to something other than a disk file
  // despite the checks by name.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    error = reason(name, "it is not a regular file");
    CloseHandle(handle);
    return -1;
  }
  const int fd = windows_descriptor(handle, (append ? _O_APPEND : 0) | _O_WRONLY | _O_BINARY);
  if (fd < 0) error = reason(name, "the C runtime has no descriptor left");
  return fd;
}

}  // namespace

int append_file_open(const std::string& name, std::string& error) {
  // force is true so that a log with other hard links is accepted: appending writes in place and
  // splits none of them. A read-only log is still refused by the separate test in the function
  // called.
  return regular_file_open_for_writing(name, true, true, error);
}

bool append_file_write(int fd, std::string_view text, std::string& error) {
  DWORD code = 0;
  if (write_all(fd, text, code)) return true;
  // Gives the system's reason alone, since only the descriptor is known here; the caller has to
  // add the file's name.
  error = win32_error_text(code);
  return false;
}
