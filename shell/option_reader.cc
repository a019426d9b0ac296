// SPDX-License-Identifier: GPL-2.0-or-later
// The command line and the configuration file's settings read through the
// option table (shell/options.cc holds the table and its handlers).
#include <algorithm>

#include "shell/batch_check.h"
#include "shell/options.h"

namespace {

// Notes an option as given, once: the line is copied for every option read,
// and a list as long as the command line would make that cost its square.
void name_given(CommandLine& line, std::string_view name) {
  if (std::find(line.given.begin(), line.given.end(), name) == line.given.end()) {
    line.given.push_back(name);
  }
}

// Splits "--name=value"; value is nullopt without "=".
const OptionRow* row_of_argument(std::string_view arg, std::optional<std::string_view>& value) {
  const size_t equals = arg.find('=');
  const OptionRow* row = option_named(arg.substr(0, equals));
  if (!row) return nullptr;
  if (equals == std::string_view::npos) {
    value.reset();
  } else {
    value = arg.substr(equals + 1);
  }
  return row;
}

}  // namespace

const OptionRow* option_named(std::string_view name) {
  for (const OptionRow& row : option_table()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const OptionRow* option_abbreviated(std::string_view arg, std::string& error) {
  const std::string_view name = arg.substr(0, arg.find('='));
  if (const OptionRow* row = option_named(name)) return row;
  std::vector<const OptionRow*> candidates;
  if (name.size() > 2) {
    for (const OptionRow& row : option_table()) {
      if (row.name.starts_with(name)) candidates.push_back(&row);
    }
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    error = "unrecognised option '" + std::string(arg) + "'";
  } else {
    error = "option '" + std::string(name) + "' is ambiguous; possibilities:";
    for (const OptionRow* row : candidates) error += " '" + std::string(row->name) + "'";
  }
  return nullptr;
}

bool option_read(std::string_view arg, CommandLine& line, std::string& error) {
  std::optional<std::string_view> value;
  const OptionRow* row = row_of_argument(arg, value);
  if (!row) {
    error = "unrecognised option '" + std::string(arg) + "'";
    return false;
  }
  if (row->arg == OptionArg::none && value) {
    error = std::string(row->name) + " takes no value";
    return false;
  }
  if (row->arg != OptionArg::none && !value) {
    error = std::string(row->name) + " needs a value (see --help)";
    return false;
  }
  // The row works on a copy, so that a refused value leaves the line as it
  // was; the steps go along by move, or a long line would cost its square.
  std::vector<BatchStep> steps = std::move(line.batch.steps);
  const size_t steps_before = steps.size();
  line.batch.steps.clear();
  CommandLine next = line;
  next.batch.steps = std::move(steps);
  if (row->kind == OptionKind::operation) {
    BatchStep step;
    step.op = *row->operation;
    step.option = arg;
    next.batch.steps.push_back(std::move(step));
  }
  if (row->take && !row->take(*row, value.value_or(""), next, error)) {
    next.batch.steps.resize(steps_before);
    line.batch.steps = std::move(next.batch.steps);
    return false;
  }
  if (row->kind == OptionKind::modifier) next.batch.modifiers.emplace_back(row->name);
  line = std::move(next);
  return true;
}

bool command_line_read(std::span<const std::string_view> args, CommandLine& line,
                       std::string& error) {
  bool only_positional = false;
  bool pc_type_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // "-1" may be a (wrong) PC type.
    const bool short_option =
        arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && (arg[1] < '0' || arg[1] > '9');
    if (!only_positional && short_option) {
      const std::span<const ShortOption> shorts = option_short_names();
      const auto short_name = std::find_if(shorts.begin(), shorts.end(),
                                           [&](const ShortOption& s) { return s.letter == arg; });
      if (short_name == shorts.end()) {
        error = "unrecognised option '" + std::string(arg) + "'";
        return false;
      }
      arg = short_name->name;
    }
    if (only_positional || arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (pc_type_given) {
        error = "unexpected argument '" + std::string(arg) + "'";
        return false;
      }
      pc_type_given = true;
      line.pc_type = pc_type_parse(arg);
      if (!line.pc_type) {
        error = pc_type_refusal(arg);
        return false;
      }
      name_given(line, option_named("--pc-type")->name);
      continue;
    }
    if (arg == "--") {
      only_positional = true;
      continue;
    }
    // The whole name, and the value from after its '=' or the next word.
    const size_t equals = arg.find('=');
    const OptionRow* row = option_abbreviated(arg, error);
    if (!row) return false;
    std::string whole(row->name);
    if (equals != std::string_view::npos) {
      whole += arg.substr(equals);
    } else if (row->bare && (i + 1 == args.size() || args[i + 1].starts_with("-"))) {
      // One that may stand alone reads as if its value were empty.
      whole += "=";
    } else if (row->arg != OptionArg::none && i + 1 < args.size()) {
      whole += "=" + std::string(args[++i]);
    }
    if (!option_read(whole, line, error)) return false;
    name_given(line, row->name);
    if (line.show_help || line.show_version) return true;
  }
  error =
      batch_check(line.batch, {line.pc_type, line.probe, line.full_menu, line.history.has_value()});
  return error.empty();
}

bool option_setting_read(std::string_view key, std::string_view value, CommandLine& line,
                         std::string& error) {
  const std::span<const OptionRow> table = option_table();
  const auto row = std::find_if(table.begin(), table.end(), [&](const OptionRow& r) {
    return r.bench && r.name.substr(2) == key;
  });
  if (row == table.end()) {
    error = "unknown setting '" + std::string(key) + "' (the settings are " +
            option_setting_keys() + ")";
    return false;
  }
  if (std::find(line.given.begin(), line.given.end(), row->name) != line.given.end()) return true;
  // Taken as the option would be, but not named as given on the command
  // line: a modifier from here asks for no batch operation.
  CommandLine next = line;
  if (!row->take(*row, value, next, error)) return false;
  name_given(next, row->name);
  line = std::move(next);
  return true;
}

std::string option_setting_keys() {
  std::string keys;
  for (const OptionRow& row : option_table()) {
    if (!row.bench) continue;
    if (!keys.empty()) keys += ", ";
    keys += row.name.substr(2);
  }
  return keys;
}
