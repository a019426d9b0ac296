// SPDX-License-Identifier: GPL-2.0-or-later
// The journal in one SQLite file, in WAL mode so that several programs on
// one machine append to it at once.
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <thread>

#include "journal/journal_store.h"

namespace {

// How long a statement waits for another program's write to end.
constexpr int BUSY_TIMEOUT_MS = 30000;

class SqliteStore final : public JournalStore {
 public:
  SqliteStore(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  ~SqliteStore() override {
    for (auto& [sql, statement] : prepared_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  bool run(std::string_view sql, std::span<const JournalValue> params,
           std::vector<JournalRow>* rows, std::string& error) override {
    // The journal runs the same few statements over and over: each is
    // prepared once.
    sqlite3_stmt*& statement = prepared_[std::string(sql)];
    if (!statement && sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement,
                                         nullptr) != SQLITE_OK) {
      return fail(error);
    }
    struct Reset {
      sqlite3_stmt* statement;
      ~Reset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
      }
    } reset{statement};
    for (size_t i = 0; i < params.size(); ++i) {
      const int index = static_cast<int>(i + 1);
      const int bound =
          params[i] ? sqlite3_bind_text(statement, index, params[i]->data(),
                                        static_cast<int>(params[i]->size()), SQLITE_TRANSIENT)
                    : sqlite3_bind_null(statement, index);
      if (bound != SQLITE_OK) return fail(error);
    }
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      if (!rows) continue;
      JournalRow& row = rows->emplace_back();
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const auto* text = sqlite3_column_text(statement, c);
        if (text) {
          row.emplace_back(std::string(reinterpret_cast<const char*>(text),
                                       static_cast<size_t>(sqlite3_column_bytes(statement, c))));
        } else {
          row.emplace_back(std::nullopt);
        }
      }
    }
    if (step != SQLITE_DONE) return fail(error);
    return true;
  }

  // IMMEDIATE takes the write lock at once: two programs wait for each
  // other instead of failing half-way.
  std::string_view begin() const override { return "BEGIN IMMEDIATE"; }

  std::string_view key_type() const override { return "INTEGER PRIMARY KEY"; }
  std::string where() const override { return path_; }

 private:
  bool fail(std::string& error) const {
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
  }

  sqlite3* db_;
  std::string path_;
  std::map<std::string, sqlite3_stmt*, std::less<>> prepared_;
};

}  // namespace

std::unique_ptr<JournalStore> sqlite_store_open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    error = path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
  auto store = std::make_unique<SqliteStore>(db, path);
  // WAL lets readers and one writer go on together; NORMAL keeps every
  // committed record through a crash of the program (a power cut may lose
  // the last ones, never the file's consistency).
  std::vector<JournalRow> mode;
  // A new file's first switch to WAL needs it alone, and SQLite does not
  // wait for that: a program that meets another one switching waits here.
  for (int waited_ms = 0; !store->run("PRAGMA journal_mode=WAL", {}, &mode, error); ++waited_ms) {
    if (sqlite3_errcode(db) != SQLITE_BUSY || waited_ms >= BUSY_TIMEOUT_MS) return nullptr;
    mode.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!store->run("PRAGMA synchronous=NORMAL", {}, nullptr, error) ||
      !store->run("PRAGMA foreign_keys=ON", {}, nullptr, error)) {
    return nullptr;
  }
  if (mode.empty() || !mode[0][0] || *mode[0][0] != "wal") {
    error = path + ": the journal cannot be put in WAL mode";
    return nullptr;
  }
  return store;
}

bool journal_file_store_available() { return true; }
