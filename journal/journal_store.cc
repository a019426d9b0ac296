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

const JournalStoreRow& journal_store_for(std::string_view address) {
  for (const JournalStoreRow& row : STORES) {
    if (address.starts_with(row.prefix)) return row;
  }
  return STORES.back();
}
