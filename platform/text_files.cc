#include "platform/text_files.h"

#include <dirent.h>
#include <strings.h>

#include <string>

std::FILE* data_file_open(const char* name) {
  if (std::FILE* file = std::fopen(name, "r")) return file;
  // Files from DOS come in upper or mixed case; take the first such name in
  // byte order so the choice does not depend on the directory's order.
  DIR* dir = opendir(".");
  if (!dir) return nullptr;
  std::string found;
  while (const dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name) == 0 && (found.empty() || entry->d_name < found)) {
      found = entry->d_name;
    }
  }
  closedir(dir);
  return found.empty() ? nullptr : std::fopen(found.c_str(), "r");
}

bool data_file_read_line(std::FILE* file, char* line, size_t size) {
  size_t n = 0;
  int c = std::getc(file);
  if (c == EOF) {
    if (size > 0) line[0] = '\0';
    return false;
  }
  for (; c != EOF && c != '\n'; c = std::getc(file)) {
    if (n + 1 < size) line[n++] = static_cast<char>(c);
  }
  if (n > 0 && line[n - 1] == '\r') --n;
  if (size > 0) line[n] = '\0';
  return true;
}
