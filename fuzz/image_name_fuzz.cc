// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the reading of the image-name memo (FQ36adj.usp)
// and to the choice of a name from the typed line: the bytes up to the first
// 0xff are the memo, the rest the typed line (ended as the line reader ends
// it). The memo gives a word of at most 63 characters or nothing; the line
// gives q/Q's cancel, the remembered name, or its own first word.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "service/eeprom_image.h"

namespace {

constexpr size_t NAME_LINE_SIZE = 256;  // the screen's buffer

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0xFF, size));
  const size_t memo_size = split ? static_cast<size_t>(split - data) : size;
  std::vector<char> memo_bytes(data, data + memo_size);

  std::string remembered;
  if (!memo_bytes.empty()) {
    std::FILE* memo = fmemopen(memo_bytes.data(), memo_bytes.size(), "r");
    if (!memo) std::abort();
    remembered = image_name_memo_parse(memo);
    std::fclose(memo);
  }
  if (remembered.size() > IMAGE_NAME_MAX) std::abort();
  for (char c : remembered) {
    if (std::isspace(static_cast<unsigned char>(c))) std::abort();
  }

  // The typed line as the line reader stores it: cut to the buffer, "\n" last.
  std::string line;
  if (split) line.assign(reinterpret_cast<const char*>(split + 1), data + size - split - 1);
  line = line.substr(0, line.find('\n')).substr(0, NAME_LINE_SIZE - 1) + '\n';

  const std::optional<std::string> name = image_name_choose(line.c_str(), remembered);
  if (line[0] == 'q' || line[0] == 'Q') {
    if (name) std::abort();
    return 0;
  }
  if (!name) std::abort();
  size_t start = 0;
  while (line[start] != '\n' && line[start] != '\0' && blank(line[start])) ++start;
  size_t length = 0;
  while (line[start + length] != '\n' && line[start + length] != '\0' &&
         !blank(line[start + length])) {
    ++length;
  }
  const std::string word = line.substr(start, length);
  if (*name != (word.empty() ? remembered : word)) std::abort();
  return 0;
}
