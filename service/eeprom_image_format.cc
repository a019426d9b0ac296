// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/eeprom_image_format.h"

#include <algorithm>
#include <cstdio>

#include "console/hex_scan.h"

namespace {

// Turns an EEPROM image into rows of hex text and such text back into numbers. For reading,
// eeprom_image_read_text first gathers the file into a string, and eeprom_image_parse then walks
// it once, number by number. The first fault ends the parse: refuse turns its offset into a line
// and column, and token_at quotes what stands there. Numbers read before the fault stay in the
// result, so ok must be looked at before values and count.
constexpr char DOS_END_OF_FILE = 0x1A;

bool is_separator_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text that stands at offset, as the technician would look for it in an
// editor: up to the next blank, at most 12 characters, unprintables escaped.
std::string token_at(std::string_view text, size_t offset) {
  std::string token;
  for (size_t i = offset; i < text.size() && !is_separator_space(text[i]); ++i) {
    // Counts characters of the text, not of the token, where an escaped byte takes four. Exactly
    // 12 characters get no dots.
    if (i - offset == 12) {
      token += "...";
      break;
    }
    // Where char is signed, byte e9 would otherwise be negative and print as ffffffe9.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      token += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      token += escaped;
    }
  }
  return token;
}

void refuse(ImageParse& parse, std::string_view text, size_t offset, const std::string& what) {
  parse.ok = false;
  parse.line = 1;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++parse.line;
      line_start = i + 1;
    }
  }
  parse.column = static_cast<int>(offset - line_start) + 1;
  parse.error = "line " + std::to_string(parse.line) + ", column " + std::to_string(parse.column) +
                ": " + what;
}

}  // namespace

std::string eeprom_image_format(const EepromImage& bytes) {
  std::string text;
  text.reserve(IMAGE_TEXT_SIZE);
  char field[8];
  for (int address = 0; address < EEPROM_SIZE; ++address) {
    if (address % IMAGE_ROW_FIELDS == 0) text += '\n';
    std::snprintf(field, sizeof field, " %2x", static_cast<unsigned>(bytes[address]));
    text += field;
  }
  return text;
}

ImageParse eeprom_image_parse(std::string_view text, ImageSeparators separators) {
  ImageParse parse;
  // Without a Ctrl-Z, find gives npos, and the min makes that the text's length.
  const size_t end = std::min(text.find(DOS_END_OF_FILE), text.size());
  size_t pos = 0;
  while (parse.count < EEPROM_SIZE) {
    while (pos < end && is_separator_space(text[pos])) ++pos;
    if (pos == end) break;  // a short file: the numbers so far are the image
    const size_t start = pos;
    // The scan sees nothing past end, and scan.end counts from pos, which is why it is added
    // below.
    const HexScan scan = hex_scan_digits(text.substr(pos, end - pos), 0xFFFF, HexOverflow::refuse);
    if (scan.result == HexScan::none) {
      refuse(parse, text, start, "\"" + token_at(text, start) + "\" is not a hexadecimal number");
      return parse;
    }
    if (scan.result == HexScan::too_large) {
      refuse(parse, text, start, "\"" + token_at(text, start) + "\" is larger than ffff");
      return parse;
    }
    pos += scan.end;
    parse.values[parse.count++] = static_cast<uint16_t>(scan.value);
    // "12,34" passes here, while verify meets the comma as the next number and refuses it. The
    // 896th number's separator is checked too.
    if (separators == ImageSeparators::load && pos < end) {
      // The load takes the one character after a number as its separator.
      const char c = text[pos];
      if (!is_separator_space(c) && c != ',') {
        refuse(parse, text, pos,
               "\"" + token_at(text, pos) + "\" follows a number where a separator is due");
        return parse;
      }
      ++pos;
    }
  }
  parse.ok = true;
  return parse;
}

bool eeprom_image_read_text(std::FILE* file, std::string& text, std::string& error) {
  text.clear();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    // Checked after each block, so an oversized file costs at most one buffer beyond the limit.
    if (text.size() > IMAGE_FILE_LIMIT) {
      error = "larger than " + std::to_string(IMAGE_FILE_LIMIT / 1024) + " KiB, not an image file";
      return false;
    }
  }
  // fread returns 0 at the end and on an error alike; without this a half-read file would pass for
  // a short image.
  if (std::ferror(file)) {
    error = "the file could not be read";
    return false;
  }
  return true;
}
