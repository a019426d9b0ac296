// SPDX-License-Identifier: GPL-2.0-or-later
// Small text helpers of the tests: questions asked of screen bytes, and texts
// built for key scripts and files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

inline bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// How often what stands in text, counting from after each find.
inline size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

inline std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// text with every line ending in "\r\n", as a DOS editor saves it.
inline std::string dos_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A byte as two lower-case hexadecimal digits, as the link log and the
// screens spell it.
inline std::string hex2(unsigned value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  return text;
}

// The PC-type question as the program asks it, byte for byte.
inline constexpr const char* PC_TYPE_PROMPT =
    "\n\nSelect your PC Type.\n"
    "         1.PC9801\n"
    "         2.IBM PC (COM1 port)\n"
    "         3.IBM PC (COM2 port)\n"
    " input number > ";
