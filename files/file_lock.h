// SPDX-License-Identifier: GPL-2.0-or-later
// A file claimed by one program at a time, as a serial port is: the lock
// lives in a file beside it (".NAME.fq36lock", holding the holder's process
// number), since the file itself is replaced by a rename and a lock on it
// would stay with the old one. Used for the simulated monitor's state file.
#pragma once

#include <string>

// The lock file of name, beside its final target.
std::string file_lock_name(const std::string& name);

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  // Claims name (a link is followed to its target, so every name of one
  // file shares its lock) without waiting. False with a one-line reason;
  // holder is then the other program's process number, or 0 when unknown.
  bool claim(const std::string& name, std::string& error, long& holder);
  void release();

 private:
  int fd_ = -1;
};
