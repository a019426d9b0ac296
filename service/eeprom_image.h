// SPDX-License-Identifier: GPL-2.0-or-later
// The EEPROM image file screens of the main menu: save the whole EEPROM to
// a text image file, load one back, verify the EEPROM against one. The memo
// file remembers the name used last and offers it as the default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "files/file_replacement.h"
#include "shell/data_files.h"  // IMAGE_NAME_MEMO

inline constexpr size_t IMAGE_NAME_MAX = 63;

// The table header and rule of the screen echo (the dump shares them).
inline constexpr const char* IMAGE_SCREEN_HEADER =
    "   |  0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n";
inline constexpr const char* IMAGE_SCREEN_RULE =
    "---+------------------------------------------------";

// The EHT byte of the NON-VSR settings: the service menu's load leaves it.
inline constexpr uint16_t IMAGE_SPARED_ADDRESS = 0x0A0;

enum class ImageOpen { read, write };

// The file choose_image_file settled on: read mode opens it, write mode
// creates the replacement beside it (the named file stays as it is until
// the new image is complete).
struct ImageFile {
  std::string name;  // the name chosen, later written to the memo
  std::FILE* file = nullptr;
  FileReplacement replacement;
  std::string refusal;  // why the file did not open: one line

  ImageFile() = default;
  ImageFile(const ImageFile&) = delete;
  ImageFile& operator=(const ImageFile&) = delete;
  ~ImageFile() { close(); }
  void close();
};

// Prompts (prompt holds one %s for the memo's name) and opens the file.
// False when the technician cancelled with q/Q or the file did not open.
bool choose_image_file(const char* prompt, ImageOpen mode, ImageFile& chosen);

// The memo's first word, or empty (no memo, or a word longer than
// IMAGE_NAME_MAX). The write is skipped silently when the memo cannot be
// replaced (a read-only memo, or one that is no regular file, is kept).
std::string image_name_memo_read();
void image_name_memo_write(const std::string& name);
// The memo's reading on an open file.
std::string image_name_memo_parse(std::FILE* memo);
// The name a typed line (ended by its "\n") chooses: its first word, or the
// remembered name for Enter alone or blanks; nothing when it starts with q/Q.
// A name longer than IMAGE_NAME_MAX is given back all the same (it opens no file).
std::optional<std::string> image_name_choose(const char* line, const std::string& remembered);

void eeprom_save_file();
void eeprom_load_file();
void eeprom_verify_file();
