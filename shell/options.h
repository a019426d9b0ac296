// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's one table: every option with its argument, its help
// line and what it does. Parsing, --help, the batch operation list, the
// manual page and the shell completion all come from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ports/port_wait.h"
#include "shell/batch.h"
#include "shell/pc_type.h"

// What follows an option's '=' (also what the shell completion offers).
enum class OptionArg : uint8_t {
  none,
  file,
  device,
  number,
  text,
  pc_type,
  link,
  files_pair,
  edid_fields,  // --edid-set's KEY=N list
};

// What the command line asks for, as the table's rows fill it.
struct CommandLine {
  std::string link;  // a link backend's name; empty: the table's default
  std::string device;
  std::string sim_state;
  std::string trace;
  std::string vcd;
  std::string timeout_ms = std::to_string(PORT_WAIT_DEFAULT_MS);  // checked: 1 to 60000
  bool full_menu = false;
  bool probe = false;
  bool flash_bridge = false;
  bool sim_fresh = false;
  bool show_help = false;     // the rest of the line is not read
  bool show_version = false;  // likewise
  std::string journal;        // where the journal is: a file or postgresql://; empty: default
  bool no_journal = false;
  std::optional<std::string> history;  // --history: "" every monitor, else the one named
  std::optional<PcType> pc_type;       // the PCTYPE argument
  BatchRequest batch;
  std::string config;      // --config: the one configuration file read
  bool no_config = false;  // --no-config: none is read
  // The options named on the command line (PCTYPE counts as --pc-type): a
  // configuration file's setting gives way to them.
  std::vector<std::string_view> given;

  bool operator==(const CommandLine&) const = default;
};

// How the program runs; a batch operation, run in the order given; or a
// modifier of the batch operations.
enum class OptionKind : uint8_t { program, operation, modifier };

struct OptionRow;
// Stores the value (empty when the option takes none) into line; false with
// a one-line error. An operation's row fills line.batch.steps.back().
using OptionTake = bool (*)(const OptionRow& row, std::string_view value, CommandLine& line,
                            std::string& error);

struct OptionRow {
  std::string_view name;      // "--save"
  std::string_view argument;  // "FILE", "" when the option takes none
  OptionArg arg;              // what follows '=' (also what the shell completion offers)
  std::string_view help;      // one line, for --help and the manual page
  OptionKind kind = OptionKind::program;
  OptionTake take = nullptr;  // nullptr: the option is all there is to store
  // An operation's row: the operation. A modifier's: the one operation it
  // applies to, nothing when it applies to all.
  std::optional<BatchOp> operation = std::nullopt;
  bool needs_monitor = true;  // an operation's row: whether a link is opened for it
  // A modifier's second operation, where it applies to two.
  std::optional<BatchOp> also = std::nullopt;
  // Whether the option may stand alone too, as if its value were empty.
  bool bare = false;
  // A setting a bench keeps: a key of the configuration file, its name
  // without the dashes (mark a row with bench_setting in the table).
  bool bench = false;
};

// Every option, in the order --help lists them; one row per operation.
std::span<const OptionRow> option_table();
// The positional argument, described once: name "PCTYPE", its help line.
const OptionRow& option_pc_type_argument();

// The short options, each another name of a row: "-h" for "--help".
struct ShortOption {
  std::string_view letter;
  std::string_view name;
};
std::span<const ShortOption> option_short_names();

// The rows below are read in shell/option_reader.cc.
const OptionRow* option_named(std::string_view name);
// The row a command-line word ("--name" or "--name=value") names: its whole
// name, or the beginning of exactly one name. Null with a one-line error
// otherwise.
const OptionRow* option_abbreviated(std::string_view arg, std::string& error);
const OptionRow& option_of_operation(BatchOp op);
// The keys of --edid-set's list: "serial", "week", "year".
std::vector<std::string_view> option_edid_fields();
// "(--save, --load, ... or --diff) or one on the journal (--undo, ...)", for
// messages.
std::string option_operation_list();

// One "--name" or "--name=value" argument into line; false with a one-line
// error (line is then left as it was).
bool option_read(std::string_view arg, CommandLine& line, std::string& error);

// The whole command line (without the program name): the options ("--name
// value" beside "--name=value", unique abbreviations, -h, -V), "--", at most
// one PCTYPE, then the checks that need the whole line. False with a
// one-line error. Stops early after --help or --version.
bool command_line_read(std::span<const std::string_view> args, CommandLine& line,
                       std::string& error);

// A configuration file's "key = value" setting into line, unless the
// command line (or a file read before) gave it; false with a one-line error.
bool option_setting_read(std::string_view key, std::string_view value, CommandLine& line,
                         std::string& error);
// The configuration file's keys, for messages: "link, device, ...".
std::string option_setting_keys();

// The options' part of --help.
std::string option_help();
// A row's help line as --help and the manual page show it (the --link row's
// comes from the link backend table).
std::string option_help_line(const OptionRow& row);
