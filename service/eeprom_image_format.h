// SPDX-License-Identifier: GPL-2.0-or-later
// The EEPROM image file as text: the writer of the 896-byte image and its
// parser, plain functions with no console or monitor behind them, for the
// interactive screens and for any other way in.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "link/eeprom.h"

inline constexpr int IMAGE_ROW_FIELDS = 16;
inline constexpr int IMAGE_ROWS = EEPROM_SIZE / IMAGE_ROW_FIELDS;  // 56
// One line end before each row, three characters per field.
inline constexpr size_t IMAGE_TEXT_SIZE = IMAGE_ROWS * (1 + 3 * IMAGE_ROW_FIELDS);  // 2,744

using EepromImage = std::array<uint8_t, EEPROM_SIZE>;

// The file's text: a leading line end, 56 rows of 16 " %2x" fields, the rows
// separated by one line end, none after the last.
std::string eeprom_image_format(const EepromImage& bytes);

// What may stand between two numbers.
enum class ImageSeparators {
  // Blanks and line ends, and the one character after each number may also
  // be a comma (the load reads that character whatever it is).
  load,
  // Blanks and line ends only.
  verify,
};

struct ImageParse {
  bool ok = false;
  // Numbers in file order; only the first `count` are meaningful. A number
  // may exceed 0xFF: the load stores its low 8 bits, the verify compares all.
  std::array<uint16_t, EEPROM_SIZE> values{};
  int count = 0;  // 0..896: fewer when the text ends early
  // When !ok: where the text went wrong (1-based) and one line saying what.
  int line = 0;
  int column = 0;
  std::string error;
};

// Reads up to 896 hexadecimal numbers (0-9, a-f, A-F, at most 0xFFFF each).
// Text after the 896th number and its separator is not looked at; a Ctrl-Z
// ends the text, as DOS text mode reads it. Anything else where a number is
// due makes the whole text refused (ok false), so nothing is written from it.
ImageParse eeprom_image_parse(std::string_view text, ImageSeparators separators);

// An image file is a few kilobytes; anything larger is not one.
inline constexpr size_t IMAGE_FILE_LIMIT = 1 << 20;

// Reads the whole of an open file into text. False with a one-line reason
// when it cannot be read or is larger than IMAGE_FILE_LIMIT.
bool eeprom_image_read_text(std::FILE* file, std::string& text, std::string& error);
