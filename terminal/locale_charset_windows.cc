// SPDX-License-Identifier: GPL-2.0-or-later
// On Windows the console's output code page is the character set: UTF-8
// where the console takes it (the console backend asks for it).
#include <windows.h>

#include "terminal/terminal_renderer.h"

bool locale_charset_utf8() { return GetConsoleOutputCP() == CP_UTF8; }
