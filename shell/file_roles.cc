// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/file_roles.h"

#include <tuple>
#include <utility>
#include <vector>

#include "files/file_lock.h"
#include "files/file_replacement.h"
#include "journal/journal_store.h"
#include "shell/data_files.h"

namespace {

// How a role treats its file. A read clashes only with what writes the file
// while it is read (the link log appended to an image being loaded); of the
// replacements only two saves may share a file, as the later one is meant
// to win. A recording replaces its file with one that holds nothing else,
// so it clashes with every other role.
enum class Use { read, replaced_image, replaced_other, appended, recorded };

struct Role {
  std::string option;  // as it names the file in a message
  std::string name;
  Use use;
};

// The state's file and how a message names it: --sim-state's, else the one
// the link keeps for the user, which is written back at the end as well.
std::pair<std::string, std::string> state_of(const CommandLine& line,
                                             const std::string& kept_state) {
  if (!line.sim_state.empty()) return {line.sim_state, "--sim-state=" + line.sim_state};
  return {kept_state, "the monitor's kept state"};
}

std::vector<Role> roles_of(const CommandLine& line, const std::string& kept_state) {
  std::vector<Role> roles;
  auto add = [&](std::string option, const std::string& name, Use use) {
    if (!name.empty()) roles.push_back({std::move(option), name, use});
  };
  const auto [state, state_option] = state_of(line, kept_state);
  add(state_option, state, Use::replaced_other);
  // Replaced, the lock would be another file, free for a second program.
  if (!state.empty()) {
    add("the lock of " + state_option, file_lock_name(state), Use::replaced_other);
  }
  // A journal file is the monitors' history: nothing else may be written over it.
  if (!line.journal.empty() && journal_store_for(line.journal).prefix.empty()) {
    add("--journal=" + line.journal, line.journal, Use::replaced_other);
  }
  add("--trace=" + line.trace, line.trace, Use::appended);
  add("--vcd=" + line.vcd, line.vcd, Use::recorded);
  const BatchRequest& batch = line.batch;
  add("--backup=" + batch.backup, batch.backup, Use::replaced_other);
  for (const BatchStep& step : batch.steps) {
    switch (step.op) {
      case BatchOp::save:
        add(step.option, step.file, Use::replaced_image);
        break;
      case BatchOp::load:
      case BatchOp::verify:
        add(step.option, step.file, Use::read);
        break;
      case BatchOp::extract:
        add(step.option, step.file, Use::replaced_image);
        break;
      case BatchOp::diff:
        add(step.option, step.file, Use::read);
        add(step.option, step.other_file, Use::read);
        break;
      default:
        break;
    }
  }
  // The working folder's data files, read by the menus of this run or the next.
  for (const char* data : DATA_FILES_READ) {
    add(std::string("the data file ") + data, data_file_name(data), Use::read);
  }
  // The menus' own files, written while the menus run.
  if (!batch.active() && !line.probe) {
    add(std::string("the menus' ") + MENU_CURSORS_FILE, MENU_CURSORS_FILE, Use::replaced_other);
    add(std::string("the menus' ") + IMAGE_NAME_MEMO, IMAGE_NAME_MEMO, Use::replaced_other);
  }
  return roles;
}

bool clash(Use a, Use b) {
  if (a == Use::recorded || b == Use::recorded) return true;
  if (a == Use::read || b == Use::read) return a == Use::appended || b == Use::appended;
  return !(a == Use::replaced_image && b == Use::replaced_image);
}

std::string kept_state;
std::string kept_state_option;
std::string kept_trace;
std::string kept_vcd;
std::string kept_journal;

}  // namespace

std::string file_roles_check(const CommandLine& line, const std::string& kept_state) {
  const std::vector<Role> roles = roles_of(line, kept_state);
  for (size_t i = 0; i < roles.size(); ++i) {
    for (size_t j = i + 1; j < roles.size(); ++j) {
      if (clash(roles[i].use, roles[j].use) && files_same(roles[i].name, roles[j].name)) {
        return roles[i].option + " and " + roles[j].option +
               " name one file, and one would overwrite the other: give each its own file";
      }
    }
  }
  return {};
}

void file_roles_keep(const CommandLine& line, const std::string& state) {
  std::tie(kept_state, kept_state_option) = state_of(line, state);
  kept_trace = line.trace;
  kept_vcd = line.vcd;
  kept_journal = journal_store_for(line.journal).prefix.empty() ? line.journal : "";
}

std::string file_role_of(const std::string& name) {
  if (files_same(name, kept_state)) return kept_state_option;
  if (!kept_state.empty() && files_same(name, file_lock_name(kept_state))) {
    return "the lock of " + kept_state_option;
  }
  if (files_same(name, kept_trace)) return "--trace=" + kept_trace;
  if (files_same(name, kept_vcd)) return "--vcd=" + kept_vcd;
  if (files_same(name, kept_journal)) return "--journal=" + kept_journal;
  for (const char* own : {MENU_CURSORS_FILE, IMAGE_NAME_MEMO}) {
    if (files_same(name, own)) return std::string("the menus' ") + own;
  }
  for (const char* data : DATA_FILES_READ) {
    if (files_same(name, data_file_name(data))) return std::string("the data file ") + data;
  }
  return {};
}
