// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/batch_check.h"

#include <filesystem>

#include "shell/options.h"

namespace {

// Judges a parsed command line as a whole and returns the first objection it meets, or an empty
// string. batch_check settles --history first, then a line without operations, and then holds a
// batch request's modifiers, PC type and backup against its steps, with same_file comparing the
// backup to the loads.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  // equivalent is false for a path that does not exist, as with a backup still to be made, so the
  // spellings decide: ./a.bin and a.bin both normalise to a.bin.
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

}  // namespace

std::string batch_check(const BatchRequest& request, const BatchCommandLine& line) {
  if (line.history) {
    if (request.active()) return "--history cannot be combined with batch operations";
    for (const std::string& name : request.modifiers) {
      if (name != "--json") return name + " needs a batch operation " + option_operation_list();
    }
    return {};
  }
  if (!request.active()) {
    if (request.modifiers.empty()) return {};
    return request.modifiers.front() + " needs a batch operation " + option_operation_list();
  }
  if (line.probe) return "--probe cannot be combined with batch operations";
  if (line.full_menu) return "--full-menu is for the menus; a batch load writes 0a0 with --all";
  for (const std::string& name : request.modifiers) {
    const OptionRow* row = option_named(name);
    if (!row || !row->operation) continue;
    bool present = false;
    for (const BatchStep& step : request.steps) {
      // An empty also equals no operation, so a modifier with one operation needs that one among
      // the steps; with two, either will do.
      present |= step.op == *row->operation || step.op == row->also;
    }
    if (!present) {
      std::string operations(option_of_operation(*row->operation).name);
      if (row->also) operations += " and " + std::string(option_of_operation(*row->also).name);
      return name + " applies to " + operations + " only";
    }
  }
  if (line.pc_type && request.pc_type && *line.pc_type != *request.pc_type) {
    return std::string("--pc-type=") + pc_type_number(*request.pc_type) + " and PCTYPE " +
           pc_type_number(*line.pc_type) + " disagree";
  }
  if (!request.backup.empty()) {
    for (const BatchStep& step : request.steps) {
      if (step.op == BatchOp::load && same_file(step.file, request.backup)) {
        return "--backup=" + request.backup + " would overwrite the file " + step.option + " reads";
      }
    }
  }
  return {};
}
