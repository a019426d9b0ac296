// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/file_place.h"
#include "files/file_replacement.h"
#include "files/text_files.h"

namespace {

std::string lock_name_of(const std::string& target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + base + ".fq36lock";
}

// The holder's number as it wrote it; 0 when it cannot be read. A holder
// that has just taken the lock may not have written it yet: looked at a few
// times over some milliseconds.
long holder_of(int fd) {
  for (int look = 0; look < 20; ++look) {
    char text[24] = {};
    if (pread(fd, text, sizeof text - 1, 0) > 0) {
      if (const long pid = std::strtol(text, nullptr, 10); pid > 0) return pid;
    }
    usleep(1000);
  }
  return 0;
}

}  // namespace

std::string file_lock_name(const std::string& name) {
  return lock_name_of(file_final_target(name));
}

bool FileLock::claim(const std::string& name, std::string& error, long& holder) {
  release();
  holder = 0;
  const std::string lock_name = file_lock_name(name);
  // Beside the real file, in its folder opened once, and never through a
  // link another user may have put at the lock's name.
  FilePlace place;
  if (std::string refusal = place.settle(name); !refusal.empty()) {
    const std::string written = "cannot write " + name + ": ";
    error = "cannot lock " + name + ": " + lock_name + ": " +
            (refusal.rfind(written, 0) == 0 ? refusal.substr(written.size()) : refusal);
    return false;
  }
  const std::string entry = "." + place.entry() + ".fq36lock";
  // Only a regular file: a device or a FIFO at that name is never opened.
  struct stat info {};
  if (fstatat(place.folder(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(info.st_mode)) {
      error = "cannot lock " + name + ": " + lock_name + " is " + file_kind(info.st_mode) +
              ", not a regular file";
      return false;
    }
    // In a shared folder anyone could make the lock beforehand and hold
    // every later run off, root's included.
    if (!place.trusted_owner(info.st_uid)) {
      error = "cannot lock " + name + ": " + lock_name +
              " belongs to another user in a shared folder; remove it or use another folder";
      return false;
    }
  }
  constexpr int FLAGS = O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  int fd = openat(place.folder(), entry.c_str(), O_RDWR | FLAGS, 0666);
  // Another user's lock file locks as well when only read: the number is
  // then not written, and a refusal names no process.
  if (fd < 0 && errno == EACCES) fd = openat(place.folder(), entry.c_str(), O_RDONLY | FLAGS, 0666);
  if (fd < 0) {
    error = "cannot lock " + name + ": " + lock_name + ": " + std::strerror(errno);
    return false;
  }
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "cannot lock " + name + ": " + lock_name + " is not a regular file";
    close(fd);
    return false;
  }
  // Never waited for: an interactive run holds its monitor for hours.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int why = errno;
    holder = why == EWOULDBLOCK ? holder_of(fd) : 0;
    error = why == EWOULDBLOCK
                ? std::string("in use by ") + (holder ? "process " + std::to_string(holder)
                                                      : std::string("another program"))
                : "cannot lock " + name + ": " + std::strerror(why);
    close(fd);
    return false;
  }
  // The holder's number, for the message a second program gives.
  const std::string pid = std::to_string(getpid()) + "\n";
  // On failure the lock holds all the same; only the message would lack it.
  [[maybe_unused]] const bool noted =
      ftruncate(fd, 0) == 0 && pwrite(fd, pid.data(), pid.size(), 0) > 0;
  fd_ = fd;
  return true;
}

void FileLock::release() {
  // The lock file stays: removing it would let a third program lock a new
  // file while a second still waits on the old one.
  // The number goes first, so that no later refusal names a finished run.
  if (fd_ >= 0) {
    [[maybe_unused]] const bool cleared = ftruncate(fd_, 0) == 0;
    close(fd_);
  }
  fd_ = -1;
}
