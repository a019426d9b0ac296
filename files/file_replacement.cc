// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/file_place.h"
#include "files/text_files.h"
#include "platform/fatal_restore.h"
#include "platform/sys.h"

namespace {

// Room for the temporaries that can be open at once (an image, the memo and
// the recording at most today), for the exits that skip destructors: each
// is removed through its folder's descriptor, which is safe in a handler.
constexpr int TEMPORARY_SLOTS = 6;
struct TemporarySlot {
  int folder;
  char entry[NAME_MAX + 1];
};
TemporarySlot temporary_slots[TEMPORARY_SLOTS];
volatile std::sig_atomic_t temporary_used[TEMPORARY_SLOTS] = {};

// The longest part of a name kept in its temporary's name, so that the mark
// and a process number still fit in a folder entry (NAME_MAX is 255).
constexpr size_t NAME_PART_MAX = 200;

std::string reason(const std::string& name, const std::string& why) {
  return "cannot write " + name + ": " + why;
}

// ".NAME.fq36tmp." without the process number.
std::string temporary_prefix(const std::string& entry) {
  return "." + entry.substr(0, NAME_PART_MAX) + std::string(REPLACEMENT_MARK);
}

// When process pid began, in seconds since the epoch; 0 when unknown.
long long process_start(long pid) {
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[1024];
  const ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0) return 0;
  const std::string stat(buffer, static_cast<size_t>(n));
  // The 22nd field, counted after the command's closing parenthesis.
  size_t at = stat.rfind(')');
  for (int field = 2; at != std::string::npos && field < 22; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  const long long ticks = std::strtoll(stat.c_str() + at + 1, nullptr, 10);
  const int boot_fd = open("/proc/stat", O_RDONLY | O_CLOEXEC);
  if (boot_fd < 0) return 0;
  std::string boot(8192, '\0');
  const ssize_t m = read(boot_fd, boot.data(), boot.size());
  close(boot_fd);
  const size_t btime = m > 0 ? boot.find("\nbtime ") : std::string::npos;
  if (btime == std::string::npos || btime >= static_cast<size_t>(m)) return 0;
  const long hz = sysconf(_SC_CLK_TCK);
  return std::strtoll(boot.c_str() + btime + 7, nullptr, 10) + (hz > 0 ? ticks / hz : 0);
}

// Whether a temporary is left by a run that no longer writes it: its
// process is gone, or its number now belongs to a process begun after the
// temporary last changed. A live writer holds a lock on its temporary.
bool stale(int folder, const char* entry, long pid) {
  if (pid == getpid() || pid <= 0 || pid > INT_MAX) return false;
  const int fd = openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool held = !regular || flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  if (held) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  const long long began = process_start(pid);
  return began > 0 && began > static_cast<long long>(info.st_mtime) + 1;
}

// Removes the temporaries of the file left by runs that no longer write
// them: a kill -9 in the middle of a save leaves one behind.
void remove_stale(const FilePlace& place) {
  const int listing = openat(place.folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (!dir) {
    close(listing);
    return;
  }
  const std::string prefix = temporary_prefix(place.entry());
  while (const dirent* entry = readdir(dir)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name.substr(0, prefix.size()) != prefix) continue;
    const std::string digits(entry_name.substr(prefix.size()));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (stale(place.folder(), entry->d_name, std::strtol(digits.c_str(), nullptr, 10))) {
      unlinkat(place.folder(), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// May this process write a file of this mode? Root passes every permission
// check, but a file nobody may write was made read-only to keep it.
bool writable(const FilePlace& place) {
  if ((place.info().st_mode & 0222) == 0) return false;
  return faccessat(place.folder(), place.entry().c_str(), W_OK, AT_EACCESS) == 0;
}

// In a sticky folder (/tmp) only the file's owner, the folder's and root
// may rename over a file: the rename would fail once the work is done.
bool replaceable(const FilePlace& place) {
  if (!(place.folder_info().st_mode & S_ISVTX)) return true;
  const uid_t me = geteuid();
  return me == 0 || place.info().st_uid == me || place.folder_info().st_uid == me;
}

// Settles what a write to name replaces: the name itself or, for a
// symbolic link that may be followed, its final target. Empty on success,
// else the refusal.
std::string settle_target(const std::string& name, bool force, FilePlace& place,
                          bool renamed = true) {
  if (std::string refusal = place.settle(name); !refusal.empty()) return refusal;
  if (place.dangling()) return reason(name, "it is a symbolic link to a missing file");
  if (!place.exists()) return {};
  const struct stat& info = place.info();
  if (!S_ISREG(info.st_mode)) {
    return reason(name, std::string("it is ") + file_kind(info.st_mode) + ", not a regular file");
  }
  if (renamed && !replaceable(place)) {
    return reason(name,
                  "it belongs to another user in a shared folder, where only its owner may "
                  "replace it");
  }
  if (force) return {};
  if (!writable(place)) return reason(name, "it is read-only, so it is kept");
  if (info.st_nlink > 1) {
    return reason(name, "it has " + std::to_string(info.st_nlink) +
                            " hard links, which a replacement would split, so it is kept");
  }
  return {};
}

int slot_take(int folder, const std::string& entry) {
  static const bool at_exit = std::atexit(file_replacements_remove_all) == 0;
  fatal_restore_add(file_replacements_remove_all);  // a fault leaves none either
  if (!at_exit || entry.size() > NAME_MAX) return -1;
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i]) continue;
    temporary_slots[i].folder = folder;
    std::memcpy(temporary_slots[i].entry, entry.c_str(), entry.size() + 1);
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
  FilePlace place;
  return settle_target(name, force, place);
}

FileReplacement::FileReplacement() = default;
FileReplacement::~FileReplacement() { abandon(); }

bool FileReplacement::create(const std::string& name, std::string& error, bool force) {
  abandon();
  auto place = std::make_unique<FilePlace>();
  error = settle_target(name, force, *place);
  if (!error.empty()) return false;
  remove_stale(*place);
  const std::string temporary = temporary_prefix(place->entry()) + std::to_string(getpid());
  int fd = -1;
  const int folder = place->folder();
  for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    // Ours from an earlier replacement of this run that could not be removed.
    if (fd < 0 && errno == EEXIST && attempt == 0) unlinkat(folder, temporary.c_str(), 0);
  }
  if (fd < 0) {
    error = reason(name, std::strerror(errno));
    return false;
  }
  // Held while the temporary is written: a later run sees it is not stale.
  flock(fd, LOCK_EX | LOCK_NB);
  if (place->exists()) {
    const struct stat& info = place->info();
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
  target_ = place->target();
  temporary_ = temporary;
  fd_ = fd;
  slot_ = slot_take(folder, temporary);
  place_ = std::move(place);
  return true;
}

bool FileReplacement::write(std::string_view text, std::string& error) {
  if (fd_ < 0) {
    error = "no file is being written";
    return false;
  }
  Sys& sys = platform_sys();
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = sys.write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = reason(name_, std::strerror(n == 0 ? ENOSPC : errno));
      abandon();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileReplacement::commit(std::string_view text, std::string& error,
                             const std::function<bool(std::string& error)>& before_rename) {
  return write(text, error) && commit(error, before_rename);
}

bool FileReplacement::commit(std::string& error,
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
  if (sys.fsync(fd_) != 0) return fail();
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return fail();
  if (before_rename && !before_rename(error)) {
    abandon();
    return false;
  }
  // Within the one folder, by name: whatever took the file's name since is
  // replaced itself, never followed.
  const int folder = place_->folder();
  if (renameat(folder, temporary_.c_str(), folder, place_->entry().c_str()) != 0) return fail();
  temporary_.clear();
  slot_free(slot_);
  slot_ = -1;
  // Makes the rename itself durable.
  sys.fsync(folder);
  place_.reset();
  return true;
}

void FileReplacement::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty() && place_) unlinkat(place_->folder(), temporary_.c_str(), 0);
  temporary_.clear();
  slot_free(slot_);
  slot_ = -1;
  place_.reset();
}

bool file_replace(const std::string& name, std::string_view text, std::string& error, bool force) {
  FileReplacement file;
  return file.create(name, error, force) && file.commit(text, error);
}

void file_replacements_remove_all() {
  for (int i = 0; i < TEMPORARY_SLOTS; ++i) {
    if (temporary_used[i]) unlinkat(temporary_slots[i].folder, temporary_slots[i].entry, 0);
    temporary_used[i] = 0;
  }
}

namespace {

// Opens a regular file (or a new one) for writing in place, through its
// real folder and without waiting on it.
int regular_file_open_for_writing(const std::string& name, int flags, bool force,
                                  std::string& error) {
  FilePlace place;
  error = settle_target(name, force, place, false);
  if (!error.empty()) return -1;
  // Never forced past a read-only mode: root would write a file nobody may.
  if (place.exists() && (place.info().st_mode & 0222) == 0) {
    error = reason(name, "it is read-only, so it is kept");
    return -1;
  }
  // O_NOFOLLOW: a link that took the name since the look is not followed.
  // O_NONBLOCK: neither may a FIFO hold the open; nothing is emptied before
  // the open file is seen to be the regular file that was looked at.
  const int fd =
      openat(place.folder(), place.entry().c_str(),
             O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | flags, 0666);
  if (fd < 0) {
    error = reason(
        name, errno == ELOOP ? "it changed while it was opened; it is kept" : std::strerror(errno));
    return -1;
  }
  struct stat info {};
  const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool same =
      !place.exists() || (info.st_dev == place.info().st_dev && info.st_ino == place.info().st_ino);
  if (!regular || !same || fcntl(fd, F_SETFL, flags) != 0) {
    error = reason(name, regular && same ? std::strerror(errno)
                                         : "it changed while it was opened; it is kept");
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
