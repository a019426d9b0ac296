// SPDX-License-Identifier: GPL-2.0-or-later
// Where a write to a name lands: the real folder of the file the name stands
// for, opened once and used for every later step (openat, renameat), so that
// nothing another user swaps in between the look and the write is followed.
//
// A symbolic link, the file's own or one among its folders, is followed by
// hand, and only where the kernel's protected-links rule would follow it
// (whatever the kernel's own setting): in a sticky folder anyone may write
// to (/tmp), only a link of the caller's or of the folder's owner. Root
// would otherwise write wherever another user's link points.
#pragma once

#include <sys/stat.h>

#include <string>

class FilePlace {
 public:
  FilePlace() = default;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;
  ~FilePlace();

  // Settles the place of name. Empty on success, else a one-line refusal
  // ("cannot write N: why"); nothing is created either way.
  std::string settle(const std::string& name);

  int folder() const { return folder_; }                 // the real folder, open
  const std::string& entry() const { return entry_; }    // the file's name in it
  const std::string& target() const { return target_; }  // the file's path, for messages
  bool exists() const { return exists_; }
  // A link to a missing file: the place is where the file would be.
  bool dangling() const { return dangling_; }
  const struct stat& info() const { return info_; }  // the file, when it exists
  const struct stat& folder_info() const { return folder_info_; }
  // A sticky folder anyone may write to, where a file of someone else's
  // (other than the folder's owner) is not trusted.
  bool shared() const;
  bool trusted_owner(uid_t owner) const;

 private:
  int folder_ = -1;
  std::string entry_;
  std::string target_;
  bool exists_ = false;
  bool dangling_ = false;
  struct stat info_ {};
  struct stat folder_info_ {};
};

// The folder part of a path ("." for none, "/" for the root) and its last
// part, as written.
std::string folder_of(const std::string& path);
std::string base_of(const std::string& path);

// What the kernel serves at fd when it is one of its own file systems (/proc,
// /sys, debugfs, cgroup, ...): "a kernel file (proc)". nullptr for a real
// file system. Their "files" are settings, never data.
const char* kernel_file_system(int fd);
