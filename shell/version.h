// SPDX-License-Identifier: GPL-2.0-or-later
// Which build this is: the program's own version (with the commit it was
// built from, where known), apart from the DOS tool's "<Ver0.28>" that the
// screens show, and what --version prints.
#pragma once

#include <string>
#include <string_view>

// "1.0.0", or "1.0.0+g1a2b3c4" when built from a git checkout.
std::string_view program_version();
// Where --help sends bug reports.
std::string_view program_bug_address();
// --version's text: name and version, copyright, licence, no warranty.
std::string program_version_text();
