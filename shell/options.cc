// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/options.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "console/hex_scan.h"
#include "ports/link_backend.h"
#include "shell/batch_check.h"

namespace {

// Inclusive, and take_retries both checks against it and prints it. It fits an int, so the cast
// there loses nothing.
constexpr int MAX_RETRIES = 1000;
// The last valid address, not the size: 37f is taken and 380 refused. The messages of step_address
// and step_address_value and the help line of --read spell 37f out, so they have to change along
// with it.
constexpr uint32_t EEPROM_LAST_ADDRESS = 0x37F;
// An EDID block keeps the year as one byte counted from 1990, which gives the range 1990 to 2245.
constexpr uint32_t EDID_FIRST_YEAR = 1990;
constexpr uint32_t EDID_LAST_YEAR = 1990 + 255;
// take_timeout's message spells this bound out as 60000 and does not follow a change made here.
constexpr long TIMEOUT_MAX_MS = 60000;

// Hexadecimal, an optional 0x before it, at most four digits and max.
bool parse_hex(std::string_view text, uint32_t max, uint16_t& out) {
  // The prefix goes only when something follows it, so "0x37F" becomes "37F" while a bare "0x"
  // stays whole and is left to the scan.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // Counted after the prefix is gone: "0x037F" passes and "00037F" does not, although the number
  // is the same. Four digits reach at most FFFF, which is what lets the result fit out.
  if (text.size() > 4) return false;
  const HexScan scan = hex_scan_digits(text, max, HexOverflow::refuse);
  // The scan has to end where the text ends, or digits with something else behind them would pass
  // as a number.
  if (scan.result != HexScan::number || scan.end != text.size()) return false;
  out = static_cast<uint16_t>(scan.value);
  return true;
}

// Decimal digits only, at most max.
bool parse_decimal(std::string_view text, uint64_t max, uint64_t& out) {
  // Ten digits hold the largest max in use, 4294967295, and cannot overflow the 64-bit sum below.
  // Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // Tested once after the loop, as the length limit alone lets through 4294967296 where max is
  // 4294967295. A refusal leaves out untouched.
  if (value > max) return false;
  out = value;
  return true;
}

// Ties a key of --edid-set to the BatchStep member it fills. The member pointer lets one loop in
// parse_edid_fields serve all the keys, and both bounds are inclusive.
struct EdidField {
  const char* key;
  // An empty optional means the key was not given; parse_edid_fields also uses that to notice a
  // repeated key.
  std::optional<uint32_t> BatchStep::*slot;
  uint64_t min;
  uint64_t max;
};
// A key added here is parsed and listed by option_edid_fields at once, but the messages of
// parse_edid_fields and the help line of --edid-set name the keys in their own text.
const EdidField EDID_FIELDS[] = {
    {"serial", &BatchStep::serial, 0, 0xFFFFFFFFu},
    {"week", &BatchStep::week, 0, 255},
    {"year", &BatchStep::year, EDID_FIRST_YEAR, EDID_LAST_YEAR},
};

// Cuts items off the front of text until none is left and stores each one at once:
// "week=12,year=1998" sets week to 12, then year to 1998. An error in a later item leaves the
// earlier ones in step; that does no harm because option_read drops the whole step when a handler
// refuses.
bool parse_edid_fields(std::string_view text, BatchStep& step, std::string& error) {
  using Field = EdidField;
  const auto& fields = EDID_FIELDS;
  // The loop below would not run for an empty text, and the option would be accepted with nothing
  // to set.
  if (text.empty()) {
    error = "--edid-set needs serial=N, week=W or year=Y (separated by commas)";
    return false;
  }
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    // The last item has no comma, and npos + 1 wraps to 0, which would hand back the same text
    // instead of ending the loop.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // The rest is empty after "week=1" and after "week=1," alike; only the comma found tells them
    // apart. An empty item in the middle, as in "week=1,,year=1998", has an empty key and is
    // refused further down as unknown.
    if (comma != std::string_view::npos && text.empty()) {
      error = "--edid-set ends with a comma";
      return false;
    }
    const size_t equals = item.find('=');
    const std::string_view key = item.substr(0, equals);
    const Field* field = nullptr;
    for (const Field& f : fields) {
      if (key == f.key) field = &f;
    }
    // Without '=' the key is the whole item, so a plain "week" does find its field; the second
    // test is what refuses it.
    if (!field || equals == std::string_view::npos) {
      error = "--edid-set takes serial=N, week=W and year=Y, not '" + std::string(item) + "'";
      return false;
    }
    // The slot already holds a value, so "week=1,week=2" is an error and not a silent choice of
    // the last.
    if ((step.*field->slot).has_value()) {
      error = "--edid-set gives " + std::string(key) + " twice";
      return false;
    }
    uint64_t value = 0;
    // parse_decimal knows only an upper bound, so the lower one is tested here: "year=1989" parses
    // and is then refused.
    if (!parse_decimal(item.substr(equals + 1), field->max, value) || value < field->min) {
      error = "--edid-set " + std::string(key) + " takes a decimal number from " +
              std::to_string(field->min) + " to " + std::to_string(field->max);
      return false;
    }
    step.*field->slot = static_cast<uint32_t>(value);
  }
  return true;
}

// The handlers the rows point at: the program's settings first, then the
// values of the operations, then the modifiers'.

// An empty value would pass for "none given" later: a file or a device
// named by nothing is refused here.
template <std::string CommandLine::*slot>
bool take_text(const OptionRow& row, std::string_view value, CommandLine& line,
               std::string& error) {
  // Option and configuration setting both come through here, so an empty value is refused from
  // either. The row's argument picks the wording: "--trace=" asks for a file name, "--device=" for
  // a value.
  if (value.empty()) {
    error = std::string(row.name) + " needs a " + (row.argument == "FILE" ? "file name" : "value");
    return false;
  }
  // The assignment copies the characters. That matters because command_line_read passes views into
  // a string that lasts for one argument only.
  line.*slot = value;
  return true;
}

// The member is a template argument so that each flag gets a plain function a row can point at.
// The value is ignored, as option_read has already refused one for an option that takes none.
template <bool CommandLine::*flag>
bool take_flag(const OptionRow&, std::string_view, CommandLine& line, std::string&) {
  line.*flag = true;
  return true;
}

// Checks the name against the backend table but keeps only the name, not the backend found.
bool take_link(const OptionRow&, std::string_view value, CommandLine& line, std::string& error) {
  if (!link_backend_named(value)) {
    error = "unknown link '" + std::string(value) + "' (use " + link_backend_names(false) + ")";
    return false;
  }
  line.link = value;
  return true;
}

bool take_timeout(const OptionRow&, std::string_view value, CommandLine& line, std::string& error) {
  // Digits alone, as --retries: "+5", " 5" and "5 " are not a number typed.
  uint64_t ms = 0;
  // Zero parses as a number, so the lower bound needs its own test.
  if (!parse_decimal(value, TIMEOUT_MAX_MS, ms) || ms < 1) {
    error = "--timeout takes milliseconds from 1 to 60000";
    return false;
  }
  // Stored as text again but rebuilt from the number, so "0250" is kept as "250".
  line.timeout_ms = std::to_string(ms);
  return true;
}

// Only for handlers of operation rows: option_read appends the new step just before it calls them,
// and back() on an empty list is undefined. option_setting_read appends no step, which is one
// reason why rows_well_formed refuses an operation marked as a bench setting.
BatchStep& step_of(CommandLine& line) { return line.batch.steps.back(); }

bool step_file(const OptionRow& row, std::string_view value, CommandLine& line,
               std::string& error) {
  if (value.empty()) {
    error = std::string(row.name) + " needs a file name";
    return false;
  }
  step_of(line).file = value;
  return true;
}

bool step_file_pair(const OptionRow& row, std::string_view value, CommandLine& line,
                    std::string& error) {
  const size_t comma = value.find(',');
  // Exactly one comma with text on both sides: "a,b" passes, while "a,", ",b" and "a,b,c" are
  // refused. A file name that contains a comma therefore cannot be given here.
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == value.size() ||
      value.find(',', comma + 1) != std::string_view::npos) {
    const std::string name(row.name);
    error = name + " takes two file names separated by a comma: " + name + "=FILE1,FILE2";
    return false;
  }
  step_of(line).file = value.substr(0, comma);
  step_of(line).other_file = value.substr(comma + 1);
  return true;
}

bool step_address(const OptionRow& row, std::string_view value, CommandLine& line,
                  std::string& error) {
  // Writes straight into the step's address, which parse_hex leaves alone when it refuses.
  if (!parse_hex(value, EEPROM_LAST_ADDRESS, step_of(line).address)) {
    error = std::string(row.name) + " takes a hexadecimal address from 0 to 37f";
    return false;
  }
  return true;
}

bool step_address_value(const OptionRow& row, std::string_view value, CommandLine& line,
                        std::string& error) {
  BatchStep& step = step_of(line);
  const size_t equals = value.find('=');
  // The value arrives without the option's own '=', so "--write=37f=0a" gives "37f=0a" here,
  // address 37f and value 0a. The missing '=' is tested first because the two substr calls depend
  // on it. A bad value can leave the address already stored, in a step that option_read then
  // discards.
  if (equals == std::string_view::npos ||
      !parse_hex(value.substr(0, equals), EEPROM_LAST_ADDRESS, step.address) ||
      !parse_hex(value.substr(equals + 1), 0xFF, step.value)) {
    error = std::string(row.name) +
            " takes ADDR=VALUE in hexadecimal, the address 0 to 37f, the value 0 to ff";
    return false;
  }
  return true;
}

bool step_edid_fields(const OptionRow&, std::string_view value, CommandLine& line,
                      std::string& error) {
  return parse_edid_fields(value, step_of(line), error);
}

bool step_session(const OptionRow& row, std::string_view value, CommandLine& line,
                  std::string& error) {
  uint64_t session = 0;
  // The number is parsed only to check it: digits alone, not zero, within 32 bits.
  if (!parse_decimal(value, 0xFFFFFFFFu, session) || session == 0) {
    error = std::string(row.name) + " takes a session's number (see --history=MONITOR)";
    return false;
  }
  // Kept as typed, leading zeros included, since kept is text that --restore and --extract fill
  // with words of their own.
  step_of(line).kept = value;
  return true;
}

bool step_restore(const OptionRow& row, std::string_view value, CommandLine& line,
                  std::string& error) {
  if (value != "first-seen") {
    error = std::string(row.name) + " takes first-seen: " + std::string(row.name) + "=first-seen";
    return false;
  }
  step_of(line).kept = value;
  return true;
}

// WHAT,FILE: first-seen:MONITOR, a session's number or file:N, then the file.
bool step_kept_image(const OptionRow& row, std::string_view value, CommandLine& line,
                     std::string& error) {
  // Splits at the last comma, so a monitor's name may contain commas but the file name may not:
  // "first-seen:A,B,out.img" gives "first-seen:A,B" and "out.img".
  const size_t comma = value.rfind(',');
  // Without a comma this is empty, which fits none of the accepted forms.
  const std::string_view what = value.substr(0, comma == std::string_view::npos ? 0 : comma);
  uint64_t number = 0;
  const bool numbered =
      parse_decimal(what.starts_with("file:") ? what.substr(5) : what, 0xFFFFFFFFu, number) &&
      number > 0;
  // 11 is the length of "first-seen:", so at least one character of the monitor's name has to
  // follow.
  const bool first_seen = what.starts_with("first-seen:") && what.size() > 11;
  if (comma == std::string_view::npos || comma + 1 == value.size() || !(numbered || first_seen)) {
    error = std::string(row.name) +
            " takes first-seen:MONITOR, SESSION or file:N, a comma and the file to write";
    return false;
  }
  // The prefix stays in kept, as it alone tells "file:12" from session "12".
  step_of(line).kept = what;
  step_of(line).file = value.substr(comma + 1);
  return true;
}

// Cannot fail. A bare --history arrives with an empty value and still sets the optional, so "asked
// for, no monitor named" stays distinct from "not asked for"; command_line_read passes has_value()
// on to batch_check.
bool take_history(const OptionRow&, std::string_view value, CommandLine& line, std::string&) {
  line.history = value;
  return true;
}

bool take_pc_type(const OptionRow&, std::string_view value, CommandLine& line, std::string& error) {
  // Goes into the batch request, apart from line.pc_type, which holds the positional PCTYPE. A
  // refused value empties the optional, but in the reader's copy of the line, which is then
  // dropped.
  line.batch.pc_type = pc_type_parse(value);
  if (!line.batch.pc_type) error = pc_type_refusal(value);
  return line.batch.pc_type.has_value();
}

bool take_retries(const OptionRow&, std::string_view value, CommandLine& line, std::string& error) {
  uint64_t rounds = 0;
  // Zero is accepted here, unlike in take_timeout.
  if (!parse_decimal(value, MAX_RETRIES, rounds)) {
    error = "--retries takes a number of rounds from 0 to " + std::to_string(MAX_RETRIES);
    return false;
  }
  line.batch.retries = static_cast<int>(rounds);
  return true;
}

// Checks as take_text does, but that template reaches only members of CommandLine and backup sits
// in the BatchRequest inside it.
bool take_backup(const OptionRow&, std::string_view value, CommandLine& line, std::string& error) {
  if (value.empty()) {
    error = "--backup needs a file name";
    return false;
  }
  line.batch.backup = value;
  return true;
}

// The counterpart of take_flag for members of the batch request.
template <bool BatchRequest::*flag>
bool take_batch_flag(const OptionRow&, std::string_view, CommandLine& line, std::string&) {
  line.batch.*flag = true;
  return true;
}

// Marks a row as a setting a bench keeps in its configuration file.
constexpr OptionRow bench_setting(OptionRow row) {
  // Set by name on a copy, so a row in the table need not spell out the defaulted fields that come
  // before this one.
  row.bench = true;
  return row;
}

constexpr OptionKind PROGRAM = OptionKind::program;
constexpr OptionKind OPERATION = OptionKind::operation;
constexpr OptionKind MODIFIER = OptionKind::modifier;

// Kept out of OPTIONS: its name has no dashes, and with an empty argument beside a kind other than
// none it would fail rows_well_formed. option_help prints it ahead of the rows.
constexpr OptionRow PC_TYPE_ARGUMENT = {"PCTYPE", "", OptionArg::pc_type,
                                        "1 NEC PC-9801, 2 IBM PC on COM1, 3 IBM PC on COM2"};

// The order is the order of --help, and the rows of one kind have to stay together, programs
// first, because option_help puts the operations' heading where the kind changes. The fields are
// positional: after the handler come operation, needs_monitor, also and bare. So the false of
// --diff and --extract means that no link is opened, and --history spells out three defaults to
// reach bare.
constexpr auto OPTIONS = std::to_array<OptionRow>({
    // The help line is the backend table's names: see option_help_line.
    bench_setting({"--link", "KIND", OptionArg::link, "", PROGRAM, take_link}),
    bench_setting({"--device", "PATH", OptionArg::device, "serial device of the tty or bridge link",
                   PROGRAM, take_text<&CommandLine::device>}),
    bench_setting({"--timeout", "MS", OptionArg::number,
                   "longest wait for one clock level on hardware links (100)", PROGRAM,
                   take_timeout}),
    {"--probe", "", OptionArg::none, "check the cable and the monitor, report, and exit", PROGRAM,
     take_flag<&CommandLine::probe>},
    {"--flash-bridge", "", OptionArg::none,
     "flash the bridge board on --device with avrdude, and exit", PROGRAM,
     take_flag<&CommandLine::flash_bridge>},
    {"--sim-state", "FILE", OptionArg::file,
     "simulated monitor's state: read at start, saved at the end", PROGRAM,
     take_text<&CommandLine::sim_state>},
    {"--sim-fresh", "", OptionArg::none, "the simulated monitor afresh; its kept state untouched",
     PROGRAM, take_flag<&CommandLine::sim_fresh>},
    {"--trace", "FILE", OptionArg::file, "append a log of every link exchange to FILE", PROGRAM,
     take_text<&CommandLine::trace>},
    {"--vcd", "FILE", OptionArg::file, "record the link's lines in FILE as a Value Change Dump",
     PROGRAM, take_text<&CommandLine::vcd>},
    {"--full-menu", "", OptionArg::none, "start with the full (engineering) main menu", PROGRAM,
     take_flag<&CommandLine::full_menu>},
    {"--config", "FILE", OptionArg::file, "read the settings from FILE alone", PROGRAM,
     take_text<&CommandLine::config>},
    {"--no-config", "", OptionArg::none, "read no configuration file", PROGRAM,
     take_flag<&CommandLine::no_config>},
    bench_setting({"--journal", "WHERE", OptionArg::file,
                   "journal in this SQLite file or postgresql://", PROGRAM,
                   take_text<&CommandLine::journal>}),
    {"--no-journal", "", OptionArg::none, "keep no journal (the writes cannot be undone)", PROGRAM,
     take_flag<&CommandLine::no_journal>},
    {"--history", "MONITOR", OptionArg::text,
     "the journal's monitors; =MONITOR: its sessions, writes", PROGRAM, take_history, std::nullopt,
     true, std::nullopt, true},
    {"--help", "", OptionArg::none, "show this help and exit", PROGRAM,
     take_flag<&CommandLine::show_help>},
    {"--version", "", OptionArg::none, "show the version and exit", PROGRAM,
     take_flag<&CommandLine::show_version>},

    {"--save", "FILE", OptionArg::file, "save the whole EEPROM to an image file", OPERATION,
     step_file, BatchOp::save},
    {"--load", "FILE", OptionArg::file, "write an image file (not 0a0 unless --all), verify it",
     OPERATION, step_file, BatchOp::load},
    {"--verify", "FILE", OptionArg::file, "compare the EEPROM with an image file", OPERATION,
     step_file, BatchOp::verify},
    {"--dump", "", OptionArg::none, "print the EEPROM as a hexadecimal table", OPERATION, nullptr,
     BatchOp::dump},
    {"--read", "ADDR", OptionArg::number, "print one byte (hexadecimal address, 0 to 37f)",
     OPERATION, step_address, BatchOp::read},
    {"--write", "ADDR=VAL", OptionArg::text, "write one byte and read it back (hexadecimal)",
     OPERATION, step_address_value, BatchOp::write},
    {"--edid-show", "", OptionArg::none, "decode the DDC EDID block", OPERATION, nullptr,
     BatchOp::edid_show},
    {"--edid-set", "LIST", OptionArg::edid_fields,
     "serial=N,week=W,year=Y (any of them), then the checksum", OPERATION, step_edid_fields,
     BatchOp::edid_set},
    {"--info", "", OptionArg::none, "the information page's readings", OPERATION, nullptr,
     BatchOp::info},
    {"--diff", "F1,F2", OptionArg::files_pair, "compare two image files (no monitor)", OPERATION,
     step_file_pair, BatchOp::diff, false},
    {"--undo", "SESSION", OptionArg::number, "write back what a session changed, verify it",
     OPERATION, step_session, BatchOp::undo},
    {"--restore", "WHICH", OptionArg::text, "first-seen: write the monitor's first copy back",
     OPERATION, step_restore, BatchOp::restore},
    {"--extract", "K,FILE", OptionArg::text, "a copy the journal keeps into an image file",
     OPERATION, step_kept_image, BatchOp::extract, false},

    bench_setting({"--pc-type", "N", OptionArg::pc_type,
                   "PC type 1, 2 or 3 (else PCTYPE, else ADJPC)", MODIFIER, take_pc_type}),
    {"--all", "", OptionArg::none, "let a load, a restore write 0a0 (the EHT setting)", MODIFIER,
     take_batch_flag<&BatchRequest::all>, BatchOp::load, true, BatchOp::restore},
    {"--no-verify", "", OptionArg::none, "do not read a load back", MODIFIER,
     take_batch_flag<&BatchRequest::no_verify>, BatchOp::load},
    {"--backup", "FILE", OptionArg::file, "save the EEPROM to FILE before the first load", MODIFIER,
     take_backup, BatchOp::load},
    bench_setting({"--retries", "N", OptionArg::number,
                   "rounds of ten more attempts before a link failure (2)", MODIFIER,
                   take_retries}),
    {"--json", "", OptionArg::none, "--info and --history as JSON", MODIFIER,
     take_batch_flag<&BatchRequest::json>, BatchOp::info},
    {"--quiet", "", OptionArg::none, "no progress bar", MODIFIER,
     take_batch_flag<&BatchRequest::quiet>},
    {"--checked", "", OptionArg::none, "take an EEPROM byte only when two readings agree", MODIFIER,
     take_batch_flag<&BatchRequest::checked>},
    {"--fields", "", OptionArg::none, "--dump one byte a line; --dump, --diff: field names",
     MODIFIER, take_batch_flag<&BatchRequest::fields>},
    {"--force", "", OptionArg::none, "replace a read-only file; --undo over later sessions",
     MODIFIER, take_batch_flag<&BatchRequest::force>},
});

// A value nobody stores is caught by the option table's test instead: a
// function pointer is not a constant under the sanitizers.
constexpr bool rows_well_formed() {
  // Runs at compile time through the static_assert below. The inner loop looks only at earlier
  // rows, so each pair is compared once.
  for (size_t i = 0; i < OPTIONS.size(); ++i) {
    const OptionRow& row = OPTIONS[i];
    // Two yes-or-no answers that must agree: a row that takes no value shows no argument, and one
    // that takes a value names it.
    if ((row.arg == OptionArg::none) != row.argument.empty()) return false;
    if (row.kind == OptionKind::program && row.operation) return false;
    // option_read and option_operation_list dereference the operation of such a row without
    // testing it.
    if (row.kind == OptionKind::operation && !row.operation) return false;
    // A setting is a value; a batch operation is no setting.
    if (row.bench && (row.argument.empty() || row.kind == OptionKind::operation)) return false;
    for (size_t j = 0; j < i; ++j) {
      // option_named returns the first match, so a second row of the same name could not be
      // reached.
      if (OPTIONS[j].name == row.name) return false;
      // One row per operation.
      if (row.kind == OptionKind::operation && OPTIONS[j].kind == OptionKind::operation &&
          OPTIONS[j].operation == row.operation) {
        return false;
      }
    }
  }
  return true;
}
static_assert(rows_well_formed(),
              "one row per name and per operation; an argument exactly when a value follows");

// The short options, each another name of a row.
constexpr auto SHORT_OPTIONS = std::to_array<ShortOption>({{"-h", "--help"}, {"-V", "--version"}});

// The lines of --help around the rows.
constexpr std::string_view HELP_HEAD =
    "Usage: fq36adj [options] [PCTYPE]\n"
    "Align and service monitors of the FQ36 chassis.\n"
    "\n"
    "An option's value follows '=' or comes as the next word; a long option may\n"
    "be shortened while it stays unique.\n"
    "\n";
// Apart from the head because option_help inserts it in the middle, before the first operation
// row.
constexpr std::string_view HELP_OPERATIONS =
    "Batch operations: any of them replaces the menus; they run in the order given.\n";
constexpr std::string_view HELP_TAIL =
    "Exit status of a batch run: 0 done, 1 mismatch, 2 bad usage or file,\n"
    "3 link failure, 4 not an FQ36 chassis.\n";

// Gives "--save=FILE" or plain "--dump". option_help uses it both to measure and to print, so the
// column width fits what is shown.
std::string help_label(const OptionRow& row) {
  std::string label(row.name);
  if (!row.argument.empty()) label += "=" + std::string(row.argument);
  return label;
}

}  // namespace

// The array lives as long as the program, so row pointers and views of names taken from it stay
// valid. CommandLine::given keeps such views.
std::span<const OptionRow> option_table() { return OPTIONS; }

std::span<const ShortOption> option_short_names() { return SHORT_OPTIONS; }

const OptionRow& option_pc_type_argument() { return PC_TYPE_ARGUMENT; }

const OptionRow& option_of_operation(BatchOp op) {
  // The kind is tested too because modifier rows carry an operation as well: --backup names the
  // load it applies to and would match BatchOp::load.
  const auto row = std::find_if(OPTIONS.begin(), OPTIONS.end(), [op](const OptionRow& r) {
    return r.kind == OptionKind::operation && r.operation == op;
  });
  return *row;  // every BatchOp has its row (checked by the option table's test)
}

std::vector<std::string_view> option_edid_fields() {
  std::vector<std::string_view> keys;
  for (const EdidField& field : EDID_FIELDS) keys.emplace_back(field.key);
  return keys;
}

std::string option_operation_list() {
  // Those on the EEPROM and its files, then those on the journal.
  std::string lists[2];
  // How many names each group still has to come. They are counted beforehand so that the second
  // loop knows which name is its group's last.
  size_t left[2] = {};
  for (const OptionRow& row : OPTIONS) {
    // The comparison serves as an index, 0 or 1. It rests on the order of the BatchOp enum: undo
    // and what is declared after it count as journal operations, so the place of a new operation
    // in the enum decides its group.
    if (row.kind == OptionKind::operation) ++left[*row.operation >= BatchOp::undo];
  }
  for (const OptionRow& row : OPTIONS) {
    if (row.kind != OptionKind::operation) continue;
    const int group = *row.operation >= BatchOp::undo;
    std::string& list = lists[group];
    // Lowered before the separator is chosen, so 0 means that this name is the last. With three
    // names the count goes 2, 1, 0 and the list reads "a, b or c"; a single name gets no
    // separator.
    --left[group];
    if (!list.empty()) list += left[group] == 0 ? " or " : ", ";
    list += row.name;
  }
  return "(" + lists[0] + ") or one on the journal (" + lists[1] + ")";
}

std::string option_help() {
  // A first pass finds the longest label, PCTYPE included, before any line is built.
  size_t width = PC_TYPE_ARGUMENT.name.size();
  for (const OptionRow& row : OPTIONS) width = std::max(width, help_label(row).size());
  auto line_of = [&](const std::string& label, std::string_view help) {
    // The subtraction is unsigned and must not go below zero; it cannot, as width covers every
    // label passed in. The longest, "--history=MONITOR" with 17 characters, gets two blanks and
    // "--help" gets 13.
    return "  " + label + std::string(width + 2 - label.size(), ' ') + std::string(help) + "\n";
  };
  std::string text(HELP_HEAD);
  text += line_of(std::string(PC_TYPE_ARGUMENT.name), PC_TYPE_ARGUMENT.help);
  OptionKind kind = OptionKind::program;
  for (const OptionRow& row : OPTIONS) {
    // kind still holds the previous row's kind, so the heading appears once, at the step from
    // program rows to operations.
    if (row.kind == OptionKind::operation && kind == OptionKind::program) text += HELP_OPERATIONS;
    kind = row.kind;
    text += line_of(help_label(row), option_help_line(row));
  }
  return text += HELP_TAIL;
}

std::string option_help_line(const OptionRow& row) {
  // The --link row has an empty help text in the table; its line is built from the backends' names
  // and so follows that table.
  if (row.arg == OptionArg::link) return link_backend_names(true);
  std::string line(row.help);
  for (const ShortOption& short_name : SHORT_OPTIONS) {
    // Appends the short form, as in "show this help and exit (-h)", so the rows need not mention
    // it themselves.
    if (short_name.name == row.name) line += " (" + std::string(short_name.letter) + ")";
  }
  return line;
}
