// SPDX-License-Identifier: GPL-2.0-or-later
// The standard streams on Windows: the C runtime would turn every "\n"
// written into "\r\n" and drop a "\r" read before "\n"; the program's bytes
// on a pipe or in a file are the Linux build's, so the streams are binary.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "files/standard_output.h"

void standard_streams_hold() {
  for (std::FILE* stream : {stdin, stdout, stderr}) {
    const int fd = _fileno(stream);
    if (fd >= 0) _setmode(fd, _O_BINARY);
  }
}

bool standard_error_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
