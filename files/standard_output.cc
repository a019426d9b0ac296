// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bounded_write.h"

namespace {
int first_failure = 0;  // errno of the first failed flush
bool ending = false;    // see error_lines_ending
bool stalled = false;   // standard error stopped taking output on the way out
}  // namespace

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

void standard_output_flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 && !first_failure) first_failure = errno;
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

std::string error_line_escaped(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      line += escaped;
    }
  }
  return line;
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

void error_lines_ending() { ending = true; }

void error_line_print(std::string_view message) {
  error_text_print("fq36adj: " + error_line_escaped(message) + "\n");
}

bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }
