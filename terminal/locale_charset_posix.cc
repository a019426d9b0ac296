// SPDX-License-Identifier: GPL-2.0-or-later
// The character set of the user's locale, the POSIX way.
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

#include "terminal/terminal_renderer.h"

bool locale_charset_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string kept = current ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "")) utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, kept.c_str());
  return utf8;
}
