// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_store.h"

#include <array>

namespace {

// The file store last: its empty prefix takes every other address.
constexpr auto STORES = std::to_array<JournalStoreRow>({
    {"postgresql://", "PostgreSQL", postgresql_store_open},
    {"postgres://", "PostgreSQL", postgresql_store_open},
    {"", "SQLite", sqlite_store_open},
});

}  // namespace

std::span<const JournalStoreRow> journal_stores() { return STORES; }

// The first matching row wins, so the row order matters. A name such as "journal.sqlite3" passes
// both PostgreSQL prefixes and matches the empty one.
const JournalStoreRow& journal_store_for(std::string_view address) {
  for (const JournalStoreRow& row : STORES) {
    if (address.starts_with(row.prefix)) return row;
  }
  return STORES.back();
}

bool JournalStore::transaction(const std::function<bool(std::string& error)>& body,
                               std::string& error) {
  if (!run(begin(), {}, nullptr, error)) return false;
  if (!body(error)) {
    std::string ignored;
    // The rollback's own message goes to a separate string, so the caller sees why the body
    // failed.
    run("ROLLBACK", {}, nullptr, ignored);
    return false;
  }
  return run("COMMIT", {}, nullptr, error);
}

bool JournalStore::create_schema(std::span<const std::string> statements, std::string& error) {
  return transaction(
      [&](std::string& failed) {
        // Taken inside the transaction and before the first schema statement; taken later, another
        // program could already be creating the same tables.
        if (!schema_lock().empty() && !run(schema_lock(), {}, nullptr, failed)) return false;
        for (const std::string& statement : statements) {
          if (!run(statement, {}, nullptr, failed)) return false;
        }
        return true;
      },
      error);
}
