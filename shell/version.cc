// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/version.h"

#include "fq36adj_version.h"  // written by the build: cmake/version.cmake

std::string_view program_version() { return FQ36ADJ_VERSION; }

std::string_view program_bug_address() { return FQ36ADJ_BUG_ADDRESS; }

std::string program_version_text() {
  // The screens keep the DOS tool's version, which this one is not.
  return "fq36adj " + std::string(program_version()) +
         " (the screens of the DOS tool <Ver0.28>)\n"
         "Copyright (C) " FQ36ADJ_COPYRIGHT_YEARS " " FQ36ADJ_COPYRIGHT_HOLDER
         "\n"
         "License GPLv2+: GNU GPL version 2 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}
