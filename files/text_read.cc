// SPDX-License-Identifier: GPL-2.0-or-later
// Reading what regular_file_open opened, the same on every platform.
#include <cerrno>
#include <string>

#include "files/text_files.h"

// Reads text from files in two ways: whole, under a byte cap, or line by line from a file already
// open. The whole read opens through regular_file_open and takes errno right after a failure,
// since ENOENT alone separates missing from refused. It gathers blocks until the end or past the
// cap, so exactly limit bytes pass and one more refuses.
FileRead regular_file_read(const std::string& name, size_t limit, std::string& text,
                           std::string& error) {
  text.clear();
  std::FILE* file = regular_file_open(name, limit, error);
  if (!file) return errno == ENOENT ? FileRead::missing : FileRead::refused;
  char buffer[8192];
  size_t n;
  // The file may grow after the look: the cap holds for what is read.
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    if (text.size() > limit) break;
  }
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) {
    error = "cannot read " + name + ": the file could not be read";
    return FileRead::refused;
  }
  if (text.size() > limit) {
    error = "cannot read " + name + ": it holds more than " + std::to_string(limit) + " bytes";
    text.clear();
    return FileRead::refused;
  }
  return FileRead::read;
}

bool data_file_read_line(std::FILE* file, char* line, size_t size) {
  size_t n = 0;
  int c = std::getc(file);
  if (c == EOF) {
    if (size > 0) line[0] = '\0';
    return false;
  }
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    // What does not fit is read but dropped: with size 4, "abcdef\n" gives "abc" and the next call
    // starts on the following line.
    if (n + 1 < size) line[n++] = static_cast<char>(c);
  }
  if (n > 0 && line[n - 1] == '\r') --n;
  if (size > 0) line[n] = '\0';
  return true;
}
