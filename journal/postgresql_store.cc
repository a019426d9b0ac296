// SPDX-License-Identifier: GPL-2.0-or-later
// The journal in a PostgreSQL database, for many benches sharing one: the
// same schema as the file store, reached with a postgresql:// address.
#include <libpq-fe.h>

#include <vector>

#include "journal/journal_store.h"

namespace {

// Taken while the schema is created, so that two programs meeting an empty
// database do not both create it.
constexpr const char* SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(3600036)";

// The statement with its '?' numbered as PostgreSQL wants them.
std::string numbered(std::string_view sql) {
  std::string text;
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      text += "$" + std::to_string(++n);
    } else {
      text += c;
    }
  }
  return text;
}

// The address without its password, for messages.
std::string shown(const std::string& address) {
  const size_t scheme = address.find("://");
  const size_t at = address.find('@');
  if (scheme == std::string::npos || at == std::string::npos) return address;
  const size_t colon = address.find(':', scheme + 3);
  if (colon == std::string::npos || colon > at) return address;
  return address.substr(0, colon) + address.substr(at);
}

class PostgresqlStore final : public JournalStore {
 public:
  PostgresqlStore(PGconn* connection, std::string address)
      : connection_(connection), where_(shown(address)) {}
  ~PostgresqlStore() override { PQfinish(connection_); }

  bool run(std::string_view sql, std::span<const JournalValue> params,
           std::vector<JournalRow>* rows, std::string& error) override {
    std::vector<const char*> values;
    for (const JournalValue& value : params) values.push_back(value ? value->c_str() : nullptr);
    const std::string text = numbered(sql);
    PGresult* result = PQexecParams(connection_, text.c_str(), static_cast<int>(values.size()),
                                    nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      error = where_ + ": " + trimmed(PQresultErrorMessage(result));
      PQclear(result);
      return false;
    }
    if (rows) {
      for (int r = 0; r < PQntuples(result); ++r) {
        JournalRow& row = rows->emplace_back();
        for (int c = 0; c < PQnfields(result); ++c) {
          if (PQgetisnull(result, r, c)) {
            row.emplace_back(std::nullopt);
          } else {
            row.emplace_back(std::string(PQgetvalue(result, r, c),
                                         static_cast<size_t>(PQgetlength(result, r, c))));
          }
        }
      }
    }
    PQclear(result);
    return true;
  }

  std::string_view begin() const override { return "BEGIN"; }
  std::string_view schema_lock() const override { return SCHEMA_LOCK; }

  std::string_view key_type() const override { return "BIGSERIAL PRIMARY KEY"; }
  std::string where() const override { return where_; }

 private:
  static std::string trimmed(const char* message) {
    std::string text(message ? message : "");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  PGconn* connection_;
  std::string where_;
};

}  // namespace

std::unique_ptr<JournalStore> postgresql_store_open(const std::string& address,
                                                    std::string& error) {
  PGconn* connection = PQconnectdb(address.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    error = shown(address) + ": " + message;
    PQfinish(connection);
    return nullptr;
  }
  auto store = std::make_unique<PostgresqlStore>(connection, address);
  // Warnings ("relation already exists, skipping") are not the technician's.
  if (!store->run("SET client_min_messages TO WARNING", {}, nullptr, error)) return nullptr;
  return store;
}
