// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows build has no database library: Debian ships SQLite and
// PostgreSQL's client for Linux only, and the build links nothing but
// Windows' own. The journal's stores refuse in one line.
#include "journal/journal_store.h"

std::unique_ptr<JournalStore> sqlite_store_open(const std::string& path, std::string& error) {
  error = "cannot open the journal " + path +
          ": this Windows build has no SQLite (the journal needs the Linux build)";
  return nullptr;
}

std::unique_ptr<JournalStore> postgresql_store_open(const std::string&, std::string& error) {
  error =
      "cannot reach the journal's database: this Windows build has no PostgreSQL client "
      "(the journal needs the Linux build)";
  return nullptr;
}

bool journal_file_store_available() { return false; }
