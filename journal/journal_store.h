// SPDX-License-Identifier: GPL-2.0-or-later
// Where the journal is kept: one interface for the stores, and one table of
// them, chosen by the journal's address (an SQLite file, or a PostgreSQL
// database shared by many benches). The records above never ask which.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A value bound to a statement or read from a row: text, or NULL. Numbers
// travel as their decimal text; both databases convert them by column type.
using JournalValue = std::optional<std::string>;
using JournalRow = std::vector<JournalValue>;

class JournalStore {
 public:
  virtual ~JournalStore() = default;
  // One statement, its parameters written '?'; its rows, when rows is given.
  // Each statement commits on its own. False with the database's message.
  virtual bool run(std::string_view sql, std::span<const JournalValue> params,
                   std::vector<JournalRow>* rows, std::string& error) = 0;
  // body's statements as one transaction: all of them or none. False with
  // the first error.
  bool transaction(const std::function<bool(std::string& error)>& body, std::string& error);
  // The schema's statements in one transaction that no other program's
  // creation of the same schema can interleave with.
  bool create_schema(std::span<const std::string> statements, std::string& error);
  // The statement that begins a transaction holding the right to write.
  virtual std::string_view begin() const = 0;
  // A statement that keeps other programs out while the schema is made, in a
  // store whose begin does not already; empty: none.
  virtual std::string_view schema_lock() const { return {}; }
  // The column type of a key the database numbers itself.
  virtual std::string_view key_type() const = 0;
  // For messages: the file, or the database without its password.
  virtual std::string where() const = 0;
};

using JournalStoreOpen = std::unique_ptr<JournalStore> (*)(const std::string& address,
                                                           std::string& error);

struct JournalStoreRow {
  std::string_view prefix;  // what the address starts with; empty: a file name
  std::string_view name;
  JournalStoreOpen open;
};

std::span<const JournalStoreRow> journal_stores();
// The row whose prefix the address starts with, else the file store's.
const JournalStoreRow& journal_store_for(std::string_view address);

std::unique_ptr<JournalStore> sqlite_store_open(const std::string& path, std::string& error);
// Whether this build has the store of the journal's default file (SQLite).
// The Windows build has none: it runs without a journal unless told otherwise.
bool journal_file_store_available();
std::unique_ptr<JournalStore> postgresql_store_open(const std::string& address, std::string& error);
