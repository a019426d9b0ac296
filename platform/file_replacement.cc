/*
 * Replaces a file by way of a temporary in the same directory. A successful create leaves an open
 * descriptor and the two names in the object; commit writes and syncs the text, closes the
 * temporary, renames it and then syncs the directory. Until the rename the named file keeps its
 * old content. abandon is the common way back, used by failed commits, by a new create and by the
 * destructor.
 */
#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Makes the rename itself durable.
void sync_directory_of(const std::string& name) {
  // The slash stays in the result: "/a" gives "/", "img/a" gives "img/", and a bare name gives
  // ".".
  const size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : name.substr(0, slash + 1);
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Not reported: the rename has already taken place.
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool FileReplacement::create(const std::string& name) {
  abandon();
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  // Refused where opening the name itself for writing would be: a directory,
  // or a file the technician made read-only to keep it.
  struct stat info {};
  // A name that does not exist yet passes; other trouble with the path is left for mkstemp to
  // find.
  if (stat(name.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (access(name.c_str(), W_OK) != 0) return false;
  }
  // mkstemp writes the chosen letters over the X's, so it needs a writable, terminated copy of the
  // name.
  std::vector<char> pattern(name.begin(), name.end());
  for (char c : std::string_view(".XXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return false;
  // mkstemp makes the file private; an image file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  name_ = name;
  temporary_ = pattern.data();
  fd_ = fd;
  return true;
}

bool FileReplacement::commit(std::string_view text, std::string& error) {
  if (fd_ < 0) {
    error = "no file is being written";
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Built before abandon, which clears the temporary's name and may change errno.
      error = std::string("cannot write ") + temporary_ + ": " + std::strerror(errno);
      abandon();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd_) != 0 || close(fd_) != 0) {
    fd_ = -1;
    error = std::string("cannot write ") + temporary_ + ": " + std::strerror(errno);
    abandon();
    return false;
  }
  fd_ = -1;
  if (std::rename(temporary_.c_str(), name_.c_str()) != 0) {
    error = std::string("cannot replace ") + name_ + ": " + std::strerror(errno);
    abandon();
    return false;
  }
  // The temporary's name is gone after the rename, so the destructor must find nothing to unlink.
  temporary_.clear();
  sync_directory_of(name_);
  return true;
}

void FileReplacement::abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

bool file_replace(const std::string& name, std::string_view text, std::string& error) {
  FileReplacement file;
  if (!file.create(name)) {
    // create leaves its reason in errno only, while commit writes its own message.
    error = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  return file.commit(text, error);
}
