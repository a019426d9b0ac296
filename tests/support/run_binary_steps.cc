// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/run_binary_steps.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/scratch_folder.h"
#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

// Prepares a run's scratch folder and argument list, and reads the link log and state back once
// the program has ended. The two steps meet in run.directory and the fixed names state.json and
// trace.log. These are passed as relative paths, so the program has to be started with that folder
// as its working directory. JsonState, which carries the state in and out, copies the JSON itself
// and not the pointer, so two runs share nothing.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

JsonState::JsonState() : value_(std::make_unique<nlohmann::json>()) {}
JsonState JsonState::object() {
  // Starts from null and becomes {}, which also counts as empty when the state file is written.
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

std::vector<std::string> run_binary_prepare(const BinaryOptions& options, BinaryRun& run) {
  run.directory = scratch_folder_make("fq36adj-test-");
  const fs::path dir = run.directory;
  if (options.sample_data) {
    for (const auto& entry : fs::directory_iterator(fs::path(FQ36ADJ_SOURCE_DIR) / "data")) {
      // What a run of the tool in data/ leaves there is not shipped data.
      const std::string name = entry.path().filename().string();
      if (name == "menuptr.usp" || name == "FQ36adj.usp") continue;
      fs::copy_file(entry.path(), dir / name);
    }
  }
  // Comes after the shipped data, so a test's file replaces a shipped one of the same name.
  for (const auto& [name, text] : options.files) write_file(dir / name, text);
  // The hook sees the files above, but state.json is not written until later.
  if (options.prepare) options.prepare(run.directory);
  std::vector<std::string> args = {FQ36ADJ_BINARY};
  const bool names_link =
      std::any_of(options.args.begin(), options.args.end(),
                  [](const std::string& arg) { return arg.starts_with("--link"); });
  if (options.link_named && !names_link) args.push_back("--link=sim");
  if (options.with_state_and_trace) {
    const nlohmann::json& state = options.state;
    // An empty state leaves no file, though the option below still names it.
    if (!state.empty()) write_file(dir / "state.json", state.dump());
    args.push_back("--sim-state=state.json");
    args.push_back("--trace=trace.log");
  }
  // The test's own arguments come last, after the link, state and trace options.
  args.insert(args.end(), options.args.begin(), options.args.end());
  return args;
}

void run_binary_collect(BinaryRun& run) {
  const fs::path dir = run.directory;
  // The program may end without writing a log; the trace then stays empty.
  if (fs::exists(dir / "trace.log")) run.trace = file_text((dir / "trace.log").string());
  if (fs::exists(dir / "state.json")) {
    // With exceptions off, malformed text gives a discarded value, for which is_object() is false,
    // instead of a throw.
    run.state = nlohmann::json::parse(file_text((dir / "state.json").string()), nullptr, false);
  }
}
