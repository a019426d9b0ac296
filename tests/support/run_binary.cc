// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/run_binary_steps.h"
#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

// Takes over fd and closes it. End of file comes only once every copy of the write end is closed.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fd);
  return text;
}

}  // namespace

BinaryRun run_binary(const BinaryOptions& options) {
  BinaryRun run;
  std::vector<std::string> args = run_binary_prepare(options, run);

  // A program that ends before it read its input must not take the test
  // down with a SIGPIPE on the writer; the program itself gets the default.
  static const bool pipe_signal_ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipe_signal_ignored;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    if (chdir(run.directory.c_str()) != 0) _exit(127);
    unsetenv("ADJPC");
    // The simulated monitor keeps its state in the user's state folder when
    // no file is named: each run gets a home of its own, never the real one.
    setenv("HOME", run.directory.c_str(), 1);
    setenv("XDG_STATE_HOME", (run.directory + "/state").c_str(), 1);
    // Nor the user's configuration file.
    unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : options.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (options.in_child) options.in_child();
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::string errors;
  std::thread err_reader([&] { errors = drain(err_pipe[0]); });
  std::thread writer([&] {
    const std::string& input = options.input;
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += n;
    }
    close(in_pipe[1]);
  });
  run.screen = drain(out_pipe[0]);
  writer.join();
  err_reader.join();
  run.errors = errors;
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run_binary_collect(run);
  return run;
}
