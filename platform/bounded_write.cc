// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/bounded_write.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

// One time limit, counted from entry, covers the whole buffer, however many partial writes it
// takes. Size 0 gives true at once.
bool platform_write_within(int fd, const char* data, size_t size, int ms) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  // Non-blocking only for these bytes: the flag belongs to the open file the
  // shell shares.
  const int flags = fcntl(fd, F_GETFL);
  // Remembers whether this call turned the flag on; a descriptor found non-blocking is left so at
  // the end.
  const bool set =
      flags >= 0 && !(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
  size_t done = 0;
  bool taken = true;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
      taken = false;
      break;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative: from 1.9 s to 2.1 s gives 1000 - 800 = 200 ms.
    const long long spent =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (spent >= ms) {
      taken = false;
      break;
    }
    pollfd out{fd, POLLOUT, 0};
    // The result is not needed: the next write and the time check decide.
    poll(&out, 1, static_cast<int>(ms - spent));
  }
  if (set) fcntl(fd, F_SETFL, flags);
  return taken;
}
