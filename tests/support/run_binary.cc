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

#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(fd);
  return text;
}

}  // namespace

JsonState::JsonState() : value_(std::make_unique<nlohmann::json>()) {}
JsonState JsonState::object() {
  JsonState state;
  *state.value_ = nlohmann::json::object();
  return state;
}
JsonState::JsonState(const JsonState& other)
    : value_(std::make_unique<nlohmann::json>(*other.value_)) {}
JsonState& JsonState::operator=(const JsonState& other) {
  *value_ = *other.value_;
  return *this;
}
JsonState& JsonState::operator=(nlohmann::json value) {
  *value_ = std::move(value);
  return *this;
}
JsonState::~JsonState() = default;
nlohmann::json& JsonState::operator[](const char* key) { return (*value_)[key]; }
const nlohmann::json& JsonState::operator[](const char* key) const { return (*value_)[key]; }
bool JsonState::is_object() const { return value_->is_object(); }
std::string JsonState::dump() const { return value_->dump(); }

std::string BinaryRun::file(const std::string& name) const {
  return file_text((fs::path(directory) / name).string());
}

BinaryRun run_binary(const BinaryOptions& options) {
  BinaryRun run;
  char pattern[] = "/tmp/fq36adj-test-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  run.directory = pattern;
  const fs::path dir = run.directory;
  if (options.sample_data) {
    for (const auto& entry : fs::directory_iterator(fs::path(FQ36ADJ_SOURCE_DIR) / "data")) {
      // What a run of the tool in data/ leaves there is not shipped data.
      const std::string name = entry.path().filename().string();
      if (name == "menuptr.usp" || name == "FQ36adj.usp") continue;
      fs::copy_file(entry.path(), dir / name);
    }
  }
  for (const auto& [name, text] : options.files) write_file(dir / name, text);
  if (options.prepare) options.prepare(run.directory);
  std::vector<std::string> args = {FQ36ADJ_BINARY};
  const bool names_link =
      std::any_of(options.args.begin(), options.args.end(),
                  [](const std::string& arg) { return arg.starts_with("--link"); });
  if (options.link_named && !names_link) args.push_back("--link=sim");
  if (options.with_state_and_trace) {
    const nlohmann::json& state = options.state;
    if (!state.empty()) write_file(dir / "state.json", state.dump());
    args.push_back("--sim-state=state.json");
    args.push_back("--trace=trace.log");
  }
  args.insert(args.end(), options.args.begin(), options.args.end());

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
  if (fs::exists(dir / "trace.log")) run.trace = file_text((dir / "trace.log").string());
  if (fs::exists(dir / "state.json")) {
    run.state = nlohmann::json::parse(file_text((dir / "state.json").string()), nullptr, false);
  }
  return run;
}
