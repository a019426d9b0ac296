// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/run_binary_steps.h"

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_folder.h"
#include "tests/support/temp_directory.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace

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
  for (const auto& [name, text] : options.files) write_file(dir / name, text);
  if (options.prepare) options.prepare(run.directory);
  std::vector<std::string> args = {FQ36ADJ_BINARY};
  if (options.with_state_and_trace) {
    if (!options.state.empty()) write_file(dir / "state.json", options.state.dump());
    args.push_back("--sim-state=state.json");
    args.push_back("--trace=trace.log");
  }
  args.insert(args.end(), options.args.begin(), options.args.end());
  return args;
}

void run_binary_collect(BinaryRun& run) {
  const fs::path dir = run.directory;
  if (fs::exists(dir / "trace.log")) run.trace = file_text((dir / "trace.log").string());
  if (fs::exists(dir / "state.json")) {
    run.state = nlohmann::json::parse(file_text((dir / "state.json").string()), nullptr, false);
  }
}
