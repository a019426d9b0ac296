// SPDX-License-Identifier: GPL-2.0-or-later
// A PostgreSQL server of the test's own: initdb and pg_ctl in a scratch
// folder, listening on a Unix socket there only, run as the unprivileged
// postgres user when the tests run as root. Stopped and removed at the end.
#pragma once

#include <string>

class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Empty when the server runs; else why it could not be started.
  const std::string& why_not() const { return why_not_; }
  // A new empty database and its postgresql:// address.
  std::string create_database(const std::string& name);

 private:
  std::string directory_;
  std::string why_not_;
  bool started_ = false;
};
