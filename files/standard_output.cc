// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/standard_output.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/bounded_write.h"
#include "platform/fatal_restore.h"

namespace {

int first_failure = 0;  // errno of the first failed flush
// Set by the handler of an ending signal: from then on standard output and
// error never block (a stalled terminal, a reader that stopped), and what
// they do not take within a short bound is given up.
volatile std::sig_atomic_t ending = 0;
bool stalled = false;               // standard error stopped taking output on the way out
int found_flags[3] = {-1, -1, -1};  // by descriptor, where ending changed them

void streams_unblock() {
  ending = 1;
  for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK) || found_flags[fd] >= 0) continue;
    found_flags[fd] = flags;
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

// The flags belong to the open file the shell shares: they go back.
void streams_restore() {
  for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (found_flags[fd] >= 0) fcntl(fd, F_SETFL, found_flags[fd]);
    found_flags[fd] = -1;
  }
}

}  // namespace

void standard_streams_hold() {
  ending_hook_add(streams_unblock);
  std::atexit(streams_restore);
  fatal_restore_add(streams_restore);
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

void standard_output_flush() {
  errno = 0;
  if (!ending) {
    if (std::fflush(stdout) != 0 && !first_failure) first_failure = errno;
    return;
  }
  // Non-blocking now: waited for a short while, then given up.
  pollfd out{STDOUT_FILENO, POLLOUT, 0};
  for (int round = 0; std::fflush(stdout) != 0; ++round) {
    if (errno != EAGAIN || round > 0 || poll(&out, 1, ENDING_WRITE_MS) <= 0) {
      if (!first_failure) first_failure = errno ? errno : EAGAIN;
      __fpurge(stdout);
      break;
    }
    std::clearerr(stdout);
  }
}

bool standard_output_check(std::string& error) {
  standard_output_flush();
  int why = first_failure;
  first_failure = 0;
  bool failed = why != 0 || std::ferror(stdout);
  // Closing a duplicate reports what a network file system kept back, and
  // leaves standard output open for whatever the program still prints.
  if (!failed) {
    const int copy = dup(STDOUT_FILENO);
    if (copy >= 0 && close(copy) != 0) {
      why = errno;
      failed = true;
    }
  }
  if (!failed) return true;
  std::clearerr(stdout);  // reported once
  error = std::string("cannot write standard output: ") +
          (why ? std::strerror(why) : "part of the output was lost");
  return false;
}

void error_text_print(std::string_view text) {
  if (!ending) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    return;
  }
  std::fflush(stderr);
  if (!stalled)
    stalled = !platform_write_within(STDERR_FILENO, text.data(), text.size(), ENDING_WRITE_MS);
}

void error_line_print(std::string_view message) {
  error_text_print("fq36adj: " + error_line_escaped(message) + "\n");
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }
