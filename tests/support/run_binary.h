// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the built fq36adj in a fresh directory with a key script on standard
// input, and hands back its screen bytes, exit status, link log and the
// simulated monitor's final state.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "tests/support/link_log.h"  // the readers of BinaryRun::trace

// A state file's JSON. Held here by pointer, so that only the tests that
// look inside it include nlohmann/json.hpp (it is costly to compile).
class JsonState {
 public:
  JsonState();  // null
  static JsonState object();
  JsonState(const JsonState& other);
  JsonState& operator=(const JsonState& other);
  JsonState& operator=(nlohmann::json value);
  ~JsonState();

  nlohmann::json& operator[](const char* key);
  const nlohmann::json& operator[](const char* key) const;
  operator const nlohmann::json&() const { return *value_; }
  bool is_object() const;
  std::string dump() const;

 private:
  std::unique_ptr<nlohmann::json> value_;
};

struct BinaryRun {
  int exit_status = -1;                             // 128 + signal when killed by one
  std::string screen;                               // everything written to standard output
  std::string errors;                               // standard error
  std::string trace;                                // the link log
  JsonState state;                                  // the saved state file
  std::string directory;                            // where it ran (kept for the test to inspect)
  std::string file(const std::string& name) const;  // a file it left there
};

struct BinaryOptions {
  std::string input;                         // the key script
  std::vector<std::string> args;             // after the state and trace options
  JsonState state = JsonState::object();     // merged into the state file
  std::map<std::string, std::string> files;  // written into the directory first
  std::map<std::string, std::string> env;    // ADJPC and the like
  bool sample_data = false;                  // copy the shipped data files into the directory
  bool with_state_and_trace = true;
  // Batch mode runs against the simulated monitor only when it is named:
  // --link=sim goes first unless args name a link or this is off.
  bool link_named = true;
  // Run in the directory before the program starts (FIFOs, links, modes).
  std::function<void(const std::string& directory)> prepare;
  // Run in the child just before the program replaces it (limits, streams):
  // only calls safe after a fork.
  std::function<void()> in_child;
};

BinaryRun run_binary(const BinaryOptions& options);
