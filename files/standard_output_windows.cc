// SPDX-License-Identifier: GPL-2.0-or-later
// Standard output and error on Windows. The C runtime would turn every "\n"
// written into "\r\n" and drop a "\r" read before "\n"; the program's bytes
// on a pipe or in a file are the Linux build's, so the streams are binary.
// A console window that is closed gives the program some seconds to end, in
// which nothing it writes blocks.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/standard_output.h"

namespace {
int first_failure = 0;  // errno of the first failed flush
}  // namespace

void standard_streams_hold() {
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    const int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

void standard_output_flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 && !first_failure) first_failure = errno;
}

bool standard_output_check(std::string& error) {
  standard_output_flush();
  const int why = first_failure;
  first_failure = 0;
  if (why == 0 && !std::ferror(stdout)) return true;
  std::clearerr(stdout);  // reported once
  error = std::string("cannot write standard output: ") +
          (why ? std::strerror(why) : "part of the output was lost");
  return false;
}

void error_text_print(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void error_line_print(std::string_view message) {
  error_text_print("fq36adj: " + error_line_escaped(message) + "\n");
}

bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
