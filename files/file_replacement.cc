// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/text_files.h"
#include "platform/sys.h"

namespace {

// Room for the temporaries that can be open at once (an image and the memo
// at most today), for the exits that skip destructors.
constexpr int TEMPORARY_SLOTS = 4;
char temporary_paths[TEMPORARY_SLOTS][PATH_MAX];
volatile std::sig_atomic_t temporary_used[TEMPORARY_SLOTS] = {};

// The longest part of a name kept in its temporary's name, so that the mark
// and a process number still fit in a folder entry (NAME_MAX is 255).
constexpr size_t NAME_PART_MAX = 200;

std::string reason(const std::string& name, const std::string& why) {
  return "cannot write " + name + ": " + why;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.fq36tmp." without the process number.
std::string temporary_prefix(const std::string& target) {
  return "." + base_of(target).substr(0, NAME_PART_MAX) + std::string(REPLACEMENT_MARK);
}

// Makes the rename itself durable.
void sync_folder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  platform_sys().fsync(fd);
  close(fd);
}

// Removes the temporaries of target left by runs that no longer live: a
// kill -9 in the middle of a save leaves one behind.
void remove_stale(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::string prefix = temporary_prefix(target);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name.substr(0, prefix.size()) != prefix) continue;
    const std::string digits(entry_name.substr(prefix.size()));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    const long pid = std::strtol(digits.c_str(), nullptr, 10);
    if (pid == getpid()) continue;
    if (pid > 0 && pid <= INT_MAX && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// May this process write a file of this mode? Root passes every permission
// check, but a file nobody may write was made read-only to keep it.
bool writable(const std::string& path, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return false;
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// In a sticky folder (/tmp) only the file's owner, the folder's and root
// may rename over a file: the rename would fail once the work is done.
bool replaceable(const std::string& target, const struct stat& info) {
  struct stat folder {};
  if (stat(folder_of(target).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX)) return true;
  const uid_t me = geteuid();
  return me == 0 || info.st_uid == me || folder.st_uid == me;
}

// Settles what a write to name replaces: the name itself or, for a
// symbolic link, its final target. info is filled when the file exists.
// Empty on success, else the refusal.
std::string settle_target(const std::string& name, bool force, std::string& target, bool& exists,
                          struct stat& info, bool renamed = true) {
  if (name.empty()) return "cannot write a file without a name";
  target = name;
  exists = false;
  struct stat link_info {};
  if (lstat(name.c_str(), &link_info) != 0) {
    if (errno == ENOENT) return {};
    return reason(name, std::strerror(errno));
  }
  if (S_ISLNK(link_info.st_mode)) {
    char resolved[PATH_MAX];
    if (!realpath(name.c_str(), resolved)) {
      if (errno == ENOENT) return reason(name, "it is a symbolic link to a missing file");
      return reason(name, std::strerror(errno));
    }
    target = resolved;
    if (lstat(target.c_str(), &link_info) != 0) return reason(name, std::strerror(errno));
  }
  exists = true;
  info = link_info;
  if (!S_ISREG(info.st_mode)) {
    return reason(name, std::string("it is ") + file_kind(info.st_mode) + ", not a regular file");
  }
  if (renamed && !replaceable(target, info)) {
    return reason(name,
                  "it belongs to another user in a shared folder, where only its owner may "
                  "replace it");
  }
  if (force) return {};
  if (!writable(target, info)) return reason(name, "it is read-only, so it is kept");
  if (info.st_nlink > 1) {
    return reason(name, "it has " + std::to_string(info.st_nlink) +
                            " hard links, which a replacement would split, so it is kept");
  }
  return {};
}

int slot_take(const std::string& path) {
  static const bool at_exit = std::atexit(file_replacements_remove_all) == 0;
  if (!at_exit || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i]) continue;
    std::memcpy(temporary_paths[i], path.c_str(), path.size() + 1);
    temporary_used[i] = 1;
    return i;
  }
  return -1;
}

void slot_free(int slot) {
  if (slot >= 0) temporary_used[slot] = 0;
}

}  // namespace

std::string file_final_target(const std::string& name) {
  char resolved[PATH_MAX];
  struct stat info {};
  if (lstat(name.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return name;
  if (realpath(name.c_str(), resolved)) return resolved;
  // A link to a missing file: followed by hand, as far as it goes.
  std::string path = name;
  for (int hop = 0; hop < 40 && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode); ++hop) {
    const ssize_t n = readlink(path.c_str(), resolved, sizeof resolved - 1);
    if (n <= 0) break;
    const std::string next(resolved, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

namespace {

// What files_same compares: the inode, or the folder's real path and the name.
std::string identity_of(const std::string& name) {
  const std::string target = file_final_target(name);
  struct stat info {};
  if (stat(target.c_str(), &info) == 0) {
    return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  }
  char resolved[PATH_MAX];
  const std::string folder = folder_of(target);
  if (!realpath(folder.c_str(), resolved)) return "name " + target;
  return "name " + std::string(resolved) + "/" + base_of(target);
}

}  // namespace

bool files_same(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && identity_of(a) == identity_of(b);
}

std::string file_write_refusal(const std::string& name, bool force) {
  std::string target;
  bool exists = false;
  struct stat info {};
  return settle_target(name, force, target, exists, info);
}

bool FileReplacement::create(const std::string& name, std::string& error, bool force) {
  abandon();
  bool exists = false;
  struct stat info {};
  std::string target;
  error = settle_target(name, force, target, exists, info);
  if (!error.empty()) return false;
  remove_stale(target);
  const size_t slash = target.rfind('/');
  const std::string temporary = target.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                                temporary_prefix(target) + std::to_string(getpid());
  int fd = -1;
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Ours from an earlier replacement of this run that could not be removed.
    if (fd < 0 && errno == EEXIST && attempt == 0) unlink(temporary.c_str());
  }
  if (fd < 0) {
    error = reason(name, std::strerror(errno));
    return false;
  }
  if (exists) {
    // The owner first: a change of owner clears the set-ID bits. Only root
    // may give a file away; a user may still keep a group of theirs.
    [[maybe_unused]] const bool owner_kept = fchown(fd, info.st_uid, info.st_gid) == 0 ||
                                             fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
    fchmod(fd, info.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  name_ = name;
  target_ = target;
  temporary_ = temporary;
  fd_ = fd;
  slot_ = slot_take(temporary);
  return true;
}

bool FileReplacement::commit(std::string_view text, std::string& error,
                             const std::function<bool(std::string& error)>& before_rename) {
  if (fd_ < 0) {
    error = "no file is being written";
    return false;
  }
  Sys& sys = platform_sys();
  auto fail = [&] {
    error = reason(name_, std::strerror(errno));
    abandon();
    return false;
  };
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = sys.write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail();
    if (n == 0) {
      errno = ENOSPC;
      return fail();
    }
    done += static_cast<size_t>(n);
  }
  if (sys.fsync(fd_) != 0) return fail();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return fail();
  if (before_rename && !before_rename(error)) {
    abandon();
    return false;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return fail();
  temporary_.clear();
  slot_free(slot_);
  slot_ = -1;
  sync_folder(folder_of(target_));
  return true;
}

void FileReplacement::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
  slot_free(slot_);
  slot_ = -1;
}

bool file_replace(const std::string& name, std::string_view text, std::string& error, bool force) {
  FileReplacement file;
  return file.create(name, error, force) && file.commit(text, error);
}

void file_replacements_remove_all() {
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i]) unlink(temporary_paths[i]);
    temporary_used[i] = 0;
  }
}

namespace {

// Opens a regular file (or a new one) for writing without waiting on it.
int regular_file_open_for_writing(const std::string& name, int flags, bool force,
                                  std::string& error) {
  // Written in place: nothing is renamed over the file.
  std::string target;
  bool exists = false;
  struct stat settled {};
  error = settle_target(name, force, target, exists, settled, false);
  if (!error.empty()) return -1;
  // Never forced past a read-only mode: root would write a file nobody may.
  struct stat before {};
  if (stat(name.c_str(), &before) == 0 && (before.st_mode & 0222) == 0) {
    error = reason(name, "it is read-only, so it is kept");
    return -1;
  }
  // O_NONBLOCK: a FIFO that took the name since the look must not hold the
  // open; nothing is emptied before the open file is seen to be regular.
  const int fd =
      open(name.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    error = reason(name, std::strerror(errno));
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, flags) != 0) {
    error = reason(name, S_ISREG(info.st_mode) ? std::strerror(errno) : "it is not a regular file");
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int append_file_open(const std::string& name, std::string& error) {
  // Appending splits no link: only the kind of file and its mode are
  // looked at.
  return regular_file_open_for_writing(name, O_APPEND, true, error);
}

int fresh_file_open(const std::string& name, std::string& error) {
  const int fd = regular_file_open_for_writing(name, 0, false, error);
  if (fd >= 0 && ftruncate(fd, 0) != 0) {
    error = reason(name, std::strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

bool append_file_write(int fd, std::string_view text, std::string& error) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = platform_sys().write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::strerror(n == 0 ? ENOSPC : errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
