// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/postgres_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

// Runs a throwaway PostgreSQL server by starting initdb and then pg_ctl as child processes, and
// hands out addresses of databases on it. The constructor stops at the first step that fails,
// leaving the reason in why_not_ and started_ false, so why_not() has to be checked before
// create_database is called. Data, logs and socket share one scratch folder, and the destructor
// stops the server before removing it. With TCP off, the port number only becomes part of the
// socket's file name, so servers in different folders do not collide.
constexpr const char* PORT = "5432";

// Runs the server's tool as the user that may run it; its output into log.
bool run_tool(const std::string& tool, std::vector<std::string> args, const std::string& log,
              const passwd* as) {
  const std::string path = std::string(FQ36_PG_BINDIR) + "/" + tool;
  args.insert(args.begin(), path);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // Standard input at its end: an empty pipe.
    int empty[2];
    if (pipe(empty) == 0) {
      // With the only write end closed, a read of standard input meets end of file instead of
      // waiting.
      close(empty[1]);
      dup2(empty[0], 0);
    }
    // The group goes first: once setuid has given up root, setgid would be refused.
    if (as && (setgid(as->pw_gid) != 0 || setuid(as->pw_uid) != 0)) _exit(126);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit keeps the child from running the test process's exit
    // handlers or flushing its copied buffers.
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A tool that was killed, could not be started (127) or could not change user (126) counts as
  // failed like any other nonzero status.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string connection(const std::string& directory, const std::string& database) {
  // The host part is left empty and given as a parameter instead, since libpq takes a host that
  // starts with a slash as a socket folder.
  return "postgresql:///" + database + "?host=" + directory + "&port=" + PORT + "&user=postgres";
}

}  // namespace

PostgresServer::PostgresServer() {
  if (access((std::string(FQ36_PG_BINDIR) + "/initdb").c_str(), X_OK) != 0) {
    why_not_ = "no PostgreSQL server here (initdb not found in " FQ36_PG_BINDIR ")";
    return;
  }
  const passwd* as = nullptr;
  // initdb and the server refuse to run as root.
  if (geteuid() == 0) {
    as = getpwnam("postgres");
    if (!as) {
      why_not_ = "running as root and no postgres user to run the server as";
      return;
    }
  }
  char name[] = "/tmp/fq36pg.XXXXXX";
  if (!mkdtemp(name)) {
    why_not_ = "no scratch folder for the server";
    return;
  }
  // Set before the remaining steps, so that the destructor removes the folder even when one of
  // them fails.
  directory_ = name;
  // mkdtemp makes the folder accessible to its owner alone, so the postgres user could not enter
  // it otherwise.
  if (as && chown(name, as->pw_uid, as->pw_gid) != 0) {
    why_not_ = "the scratch folder cannot be given to the postgres user";
    return;
  }
  const std::string log = directory_ + "/log";
  if (!run_tool(
          "initdb",
          {"-D", directory_ + "/data", "-U", "postgres", "-A", "trust", "-E", "UTF8", "--no-sync"},
          log, as)) {
    why_not_ = "initdb failed (see " + log + ")";
    return;
  }
  // No TCP at all: the socket in the scratch folder is the only way in.
  const std::string server_options =
      "-k " + directory_ + " -c listen_addresses= -p " + PORT + " -c fsync=off";
  // -w makes pg_ctl wait until the server is ready, so connections can follow at once.
  if (!run_tool("pg_ctl",
                {"-D", directory_ + "/data", "-l", directory_ + "/server.log", "-w", "-o",
                 server_options, "start"},
                log, as)) {
    why_not_ = "the server did not start (see " + log + ")";
    return;
  }
  started_ = true;
}

PostgresServer::~PostgresServer() {
  if (started_) {
    const passwd* as = geteuid() == 0 ? getpwnam("postgres") : nullptr;
    run_tool("pg_ctl", {"-D", directory_ + "/data", "-m", "immediate", "-w", "stop"},
             directory_ + "/log", as);
  }
  if (!directory_.empty()) {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::string PostgresServer::create_database(const std::string& name) {
  PGconn* admin = PQconnectdb(connection(directory_, "postgres").c_str());
  if (PQstatus(admin) == CONNECTION_OK) {
    PQclear(PQexec(admin, ("CREATE DATABASE " + name).c_str()));
  }
  // libpq needs this even after a failed connection, to free the object.
  PQfinish(admin);
  return connection(directory_, name);
}
