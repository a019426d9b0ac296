// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/text_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "files/file_place.h"

namespace {

struct FileKind {
  mode_t type;
  const char* words;
};
constexpr std::array<FileKind, 6> FILE_KINDS = {{
    {S_IFDIR, "a directory"},
    {S_IFIFO, "a FIFO"},
    {S_IFSOCK, "a socket"},
    {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},
    {S_IFLNK, "a symbolic link"},
}};

std::string refusal(const std::string& name, const std::string& why) {
  return "cannot read " + name + ": " + why;
}

// The reason a file of this status is not read, or empty.
std::string refusal_of(const std::string& name, const struct stat& info, size_t limit) {
  if (!S_ISREG(info.st_mode)) {
    return refusal(name, std::string("it is ") + file_kind(info.st_mode) + ", not a regular file");
  }
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    return refusal(name, "it holds more than " + std::to_string(limit) + " bytes");
  }
  return {};
}

}  // namespace

const char* file_kind(mode_t mode) {
  for (const FileKind& kind : FILE_KINDS) {
    if ((mode & S_IFMT) == kind.type) return kind.words;
  }
  return "not a regular file";
}

std::FILE* regular_file_open(const std::string& name, size_t limit, std::string& error) {
  // Looked at before the open, so a device is never opened (a serial
  // device's open alone moves its lines), and again on the open file, so
  // that what was looked at is what is read. O_NONBLOCK keeps a FIFO that
  // took the name meanwhile from holding the open.
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    const int why = errno;
    error = refusal(name, std::strerror(why));
    errno = why;
    return nullptr;
  }
  error = refusal_of(name, info, limit);
  if (!error.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int why = errno;
    error = refusal(name, std::strerror(why));
    errno = why;
    return nullptr;
  }
  if (fstat(fd, &info) != 0) {
    error = refusal(name, std::strerror(errno));
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  error = refusal_of(name, info, limit);
  // The kernel's files (/proc, /sys) say they are regular and empty.
  if (const char* kernel = error.empty() ? kernel_file_system(fd) : nullptr) {
    error = refusal(name, std::string("it is ") + kernel + ", not a regular file");
  }
  if (!error.empty() || fcntl(fd, F_SETFL, 0) != 0) {
    if (error.empty()) error = refusal(name, std::strerror(errno));
    close(fd);
    errno = EINVAL;
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "r");
  if (!file) {
    error = refusal(name, std::strerror(errno));
    close(fd);
    errno = EINVAL;
  }
  return file;
}

std::string data_file_name(const char* name) {
  struct stat info {};
  if (lstat(name, &info) == 0) return name;
  // Files from DOS come in upper or mixed case; take the first such name in
  // byte order so the choice does not depend on the directory's order.
  DIR* dir = opendir(".");
  if (!dir) return name;
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) == 0 && (found.empty() || entry->d_name < found)) {
      found = entry->d_name;
    }
  }
  closedir(dir);
  return found.empty() ? name : found;
}

std::FILE* data_file_open(const char* name) {
  std::string error;
  if (std::FILE* file = regular_file_open(name, DATA_FILE_LIMIT, error)) return file;
  const std::string found = data_file_name(name);
  return found == name ? nullptr : regular_file_open(found, DATA_FILE_LIMIT, error);
}
