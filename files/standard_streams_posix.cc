// SPDX-License-Identifier: GPL-2.0-or-later
// The standard streams, the POSIX way.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/standard_output.h"

void standard_streams_hold() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // A folder opened for reading: writes fail with EBADF, reads with EISDIR,
    // and no device is opened.
    const int held = open("/", O_RDONLY | O_DIRECTORY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }
