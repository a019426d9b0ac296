// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "files/text_files.h"

namespace {

struct KernelFileSystem {
  long magic;
  const char* words;
};
// devtmpfs reports itself as tmpfs; what it holds is refused as devices.
constexpr KernelFileSystem KERNEL_FILE_SYSTEMS[] = {
    {PROC_SUPER_MAGIC, "a kernel file (proc)"},
    {SYSFS_MAGIC, "a kernel file (sysfs)"},
    {DEBUGFS_MAGIC, "a kernel file (debugfs)"},
    {TRACEFS_MAGIC, "a kernel file (tracefs)"},
    {CGROUP_SUPER_MAGIC, "a kernel file (cgroup)"},
    {CGROUP2_SUPER_MAGIC, "a kernel file (cgroup2)"},
    {SECURITYFS_MAGIC, "a kernel file (securityfs)"},
    {SELINUX_MAGIC, "a kernel file (selinuxfs)"},
    {PSTOREFS_MAGIC, "a kernel file (pstore)"},
    {BPF_FS_MAGIC, "a kernel file (bpf)"},
    {EFIVARFS_MAGIC, "a kernel file (efivarfs)"},
    {DEVPTS_SUPER_MAGIC, "a kernel file (devpts)"},
    {NSFS_MAGIC, "a kernel file (nsfs)"},
    {0x62656570, "a kernel file (configfs)"},
    {0x65735543, "a kernel file (fusectl)"},
    {0x42494e4d, "a kernel file (binfmt_misc)"},
    {0x19800202, "a kernel file (mqueue)"},
};

constexpr int LINK_HOPS_MAX = 40;  // as the kernel's own limit
constexpr const char* NOT_FOLLOWED =
    "it is a link another user made in a shared folder, and such links are not followed";

std::string reason(const std::string& name, const std::string& why) {
  return "cannot write " + name + ": " + why;
}

// Whether a link owned by owner in a folder of this status may be followed:
// the kernel's protected-links rule.
bool link_trusted(const struct stat& folder, uid_t owner) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || owner == geteuid() || owner == folder.st_uid;
}

// Opens the folder path names, from at, a part at a time: a link among its
// parts is followed by hand under the same rule as the file's own, whatever
// the kernel's setting. -1 with errno set, or with untrusted set for a link
// that may not be followed.
int folder_walk(int at, const std::string& path, int& hops, bool& untrusted) {
  int folder = openat(path[0] == '/' ? AT_FDCWD : at, path[0] == '/' ? "/" : ".",
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (size_t from = 0; folder >= 0 && from < path.size();) {
    size_t to = path.find('/', from);
    if (to == std::string::npos) to = path.size();
    const std::string part = path.substr(from, to - from);
    from = to + 1;
    if (part.empty() || part == ".") continue;
    struct stat info {};
    int next = -1;
    if (fstatat(folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      struct stat here {};
      char text[PATH_MAX];
      const ssize_t n = readlinkat(folder, part.c_str(), text, sizeof text - 1);
      if (fstat(folder, &here) != 0 || n <= 0) {
        if (n == 0) errno = ENOENT;
      } else if (!link_trusted(here, info.st_uid)) {
        untrusted = true;
        errno = EACCES;
      } else if (++hops > LINK_HOPS_MAX) {
        errno = ELOOP;
      } else {
        next = folder_walk(folder, std::string(text, static_cast<size_t>(n)), hops, untrusted);
      }
    } else {
      next = openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    const int why = errno;
    close(folder);
    folder = next;
    errno = why;
  }
  return folder;
}

// A folder opened for the *at calls, readable where it may be (its listing
// and its flush to the disk need that); one that may be searched but not
// read is still a place to write in.
int folder_open(int at, const std::string& path, int& hops, bool& untrusted) {
  const int walked = folder_walk(at, path, hops, untrusted);
  if (walked < 0) return -1;
  int fd = openat(walked, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fd = dup(walked);
  close(walked);
  return fd;
}

// The real path of entry in the open folder, as the kernel names the folder;
// shown when unknown.
std::string real_path_of(int folder, const std::string& entry, const std::string& shown) {
  char text[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t n = readlink(self.c_str(), text, sizeof text - 1);
  if (n <= 0 || text[0] != '/') return shown;
  const std::string path(text, static_cast<size_t>(n));
  return (path == "/" ? "" : path) + "/" + entry;
}

}  // namespace

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* kernel_file_system(int fd) {
  struct statfs info {};
  if (fstatfs(fd, &info) != 0) return nullptr;
  for (const KernelFileSystem& row : KERNEL_FILE_SYSTEMS) {
    if (static_cast<long>(info.f_type) == row.magic) return row.words;
  }
  return nullptr;
}

FilePlace::~FilePlace() {
  if (folder_ >= 0) close(folder_);
}

bool FilePlace::shared() const {
  return (folder_info_.st_mode & S_ISVTX) && (folder_info_.st_mode & S_IWOTH);
}

bool FilePlace::trusted_owner(uid_t owner) const { return link_trusted(folder_info_, owner); }

// Follows name a link at a time; each link's own folder is opened before
// its owner is looked at, and its text is read relative to that folder.
std::string FilePlace::settle(const std::string& name) {
  if (folder_ >= 0) close(folder_);
  folder_ = -1;
  exists_ = false;
  dangling_ = false;
  if (name.empty()) return "cannot write a file without a name";
  std::string rel = name;  // what is opened next, from at
  int at = AT_FDCWD;       // a link's folder once one is followed (then owned)
  target_ = name;
  int hops = 0;  // links followed among the folders' parts
  for (int hop = 0;; ++hop) {
    bool untrusted = false;
    folder_ = folder_open(at, folder_of(rel), hops, untrusted);
    const int why = errno;
    if (at != AT_FDCWD) close(at);
    if (untrusted) return reason(name, NOT_FOLLOWED);
    if (folder_ < 0) return reason(name, std::strerror(why));
    entry_ = base_of(rel);
    if (fstat(folder_, &folder_info_) != 0) return reason(name, std::strerror(errno));
    if (const char* kernel = kernel_file_system(folder_)) {
      return reason(name, std::string("it is ") + kernel + ", not a regular file");
    }
    if (entry_.empty() || entry_ == "." || entry_ == "..") {
      return reason(name, "it is a directory, not a regular file");
    }
    if (fstatat(folder_, entry_.c_str(), &info_, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return reason(name, std::strerror(errno));
      dangling_ = hop > 0;
      if (dangling_) target_ = real_path_of(folder_, entry_, target_);
      return {};
    }
    if (!S_ISLNK(info_.st_mode)) {
      exists_ = true;
      if (hop > 0) target_ = real_path_of(folder_, entry_, target_);
      return {};
    }
    if (!trusted_owner(info_.st_uid)) return reason(name, NOT_FOLLOWED);
    if (hop + hops >= LINK_HOPS_MAX) return reason(name, std::strerror(ELOOP));
    char text[PATH_MAX];
    const ssize_t n = readlinkat(folder_, entry_.c_str(), text, sizeof text - 1);
    if (n <= 0) return reason(name, std::strerror(n < 0 ? errno : ENOENT));
    rel.assign(text, static_cast<size_t>(n));
    const std::string from = folder_of(target_);
    target_ = rel[0] == '/' || from == "." ? rel : (from == "/" ? "" : from) + "/" + rel;
    at = folder_;
    folder_ = -1;
  }
}
