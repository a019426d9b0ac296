#include "shell/batch.h"

#include <unistd.h>

#include <filesystem>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "platform/console.h"
#include "shell/startup.h"

namespace {

// What follows an operation's "=".
enum class BatchValue : uint8_t { none, file, address, address_value, edid_fields, file_pair };

struct OperationRow {
  const char* name;
  BatchOp op;
  BatchValue value;
  bool needs_monitor;
};

// In BatchOp order.
constexpr std::array<OperationRow, BATCH_OP_COUNT> OPERATIONS = {{
    {"--save", BatchOp::save, BatchValue::file, true},
    {"--load", BatchOp::load, BatchValue::file, true},
    {"--verify", BatchOp::verify, BatchValue::file, true},
    {"--dump", BatchOp::dump, BatchValue::none, true},
    {"--read", BatchOp::read, BatchValue::address, true},
    {"--write", BatchOp::write, BatchValue::address_value, true},
    {"--edid-show", BatchOp::edid_show, BatchValue::none, true},
    {"--edid-set", BatchOp::edid_set, BatchValue::edid_fields, true},
    {"--info", BatchOp::info, BatchValue::none, true},
    {"--diff", BatchOp::diff, BatchValue::file_pair, false},
}};

constexpr const char* OPERATION_LIST =
    "--save, --load, --verify, --dump, --read, --write, --edid-show, --edid-set, --info or "
    "--diff";

// Options that change how operations run; some make sense with one only.
struct ModifierRow {
  const char* name;
  bool takes_value;
  std::optional<BatchOp> applies_to;
};

constexpr std::array<ModifierRow, 8> MODIFIERS = {{
    {"--pc-type", true, std::nullopt},
    {"--retries", true, std::nullopt},
    {"--quiet", false, std::nullopt},
    {"--checked", false, std::nullopt},
    {"--all", false, BatchOp::load},
    {"--no-verify", false, BatchOp::load},
    {"--backup", true, BatchOp::load},
    {"--json", false, BatchOp::info},
}};

constexpr int MAX_RETRIES = 1000;
constexpr uint32_t EEPROM_LAST_ADDRESS = 0x37F;
constexpr uint32_t EDID_FIRST_YEAR = 1990;
constexpr uint32_t EDID_LAST_YEAR = 1990 + 255;

constexpr const char* PC_TYPE_NAMES[] = {"PC-9801", "COM1", "COM2"};

std::FILE* progress_stream = nullptr;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal, an optional 0x before it, at most max.
bool parse_hex(std::string_view text, uint32_t max, uint16_t& out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  if (text.empty() || text.size() > 4) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (hex_digit(c) < 0) return false;
    value = value * 16 + hex_digit(c);
  }
  if (value > max) return false;
  out = static_cast<uint16_t>(value);
  return true;
}

// Decimal digits only, at most max.
bool parse_decimal(std::string_view text, uint64_t max, uint64_t& out) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > max) return false;
  out = value;
  return true;
}

bool parse_edid_fields(std::string_view text, BatchStep& step, std::string& error) {
  struct Field {
    const char* key;
    std::optional<uint32_t> BatchStep::*slot;
    uint64_t min;
    uint64_t max;
  };
  const Field fields[] = {
      {"serial", &BatchStep::serial, 0, 0xFFFFFFFFu},
      {"week", &BatchStep::week, 0, 255},
      {"year", &BatchStep::year, EDID_FIRST_YEAR, EDID_LAST_YEAR},
  };
  if (text.empty()) {
    error = "--edid-set needs serial=N, week=W or year=Y (separated by commas)";
    return false;
  }
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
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
    if (!field || equals == std::string_view::npos) {
      error = "--edid-set takes serial=N, week=W and year=Y, not '" + std::string(item) + "'";
      return false;
    }
    if ((step.*field->slot).has_value()) {
      error = "--edid-set gives " + std::string(key) + " twice";
      return false;
    }
    uint64_t value = 0;
    if (!parse_decimal(item.substr(equals + 1), field->max, value) || value < field->min) {
      error = "--edid-set " + std::string(key) + " takes a decimal number from " +
              std::to_string(field->min) + " to " + std::to_string(field->max);
      return false;
    }
    step.*field->slot = static_cast<uint32_t>(value);
  }
  return true;
}

bool parse_operation_value(const OperationRow& row, std::string_view value, BatchStep& step,
                           std::string& error) {
  const std::string name = row.name;
  switch (row.value) {
    case BatchValue::none:
      return true;
    case BatchValue::file:
      if (value.empty()) {
        error = name + " needs a file name";
        return false;
      }
      step.file = value;
      return true;
    case BatchValue::file_pair: {
      const size_t comma = value.find(',');
      if (comma == std::string_view::npos || comma == 0 || comma + 1 == value.size() ||
          value.find(',', comma + 1) != std::string_view::npos) {
        error = name + " takes two file names separated by a comma: " + name + "=FILE1,FILE2";
        return false;
      }
      step.file = value.substr(0, comma);
      step.other_file = value.substr(comma + 1);
      return true;
    }
    case BatchValue::address:
      if (!parse_hex(value, EEPROM_LAST_ADDRESS, step.address)) {
        error = name + " takes a hexadecimal address from 0 to 37f";
        return false;
      }
      return true;
    case BatchValue::address_value: {
      const size_t equals = value.find('=');
      if (equals == std::string_view::npos ||
          !parse_hex(value.substr(0, equals), EEPROM_LAST_ADDRESS, step.address) ||
          !parse_hex(value.substr(equals + 1), 0xFF, step.value)) {
        error = name + " takes ADDR=VALUE in hexadecimal, the address 0 to 37f, the value 0 to ff";
        return false;
      }
      return true;
    }
    case BatchValue::edid_fields:
      return parse_edid_fields(value, step, error);
  }
  return false;
}

bool parse_modifier(const ModifierRow& row, std::string_view value, BatchRequest& request,
                    std::string& error) {
  const std::string_view name = row.name;
  if (name == "--pc-type") {
    uint64_t type = 0;
    if (!parse_decimal(value, 3, type) || type < 1) {
      error = "--pc-type takes 1 (NEC PC-9801), 2 (IBM PC, COM1) or 3 (IBM PC, COM2)";
      return false;
    }
    request.pc_type = static_cast<int16_t>(type);
  } else if (name == "--retries") {
    uint64_t rounds = 0;
    if (!parse_decimal(value, MAX_RETRIES, rounds)) {
      error = "--retries takes a number of rounds from 0 to " + std::to_string(MAX_RETRIES);
      return false;
    }
    request.retries = static_cast<int>(rounds);
  } else if (name == "--backup") {
    if (value.empty()) {
      error = "--backup needs a file name";
      return false;
    }
    request.backup = value;
  } else if (name == "--all") {
    request.all = true;
  } else if (name == "--no-verify") {
    request.no_verify = true;
  } else if (name == "--json") {
    request.json = true;
  } else if (name == "--quiet") {
    request.quiet = true;
  } else if (name == "--checked") {
    request.checked = true;
  }
  request.modifiers.push_back(row.name);
  return true;
}

// Splits "--name=value"; value is nullopt without "=".
bool option_named(std::string_view arg, std::string_view name,
                  std::optional<std::string_view>& value) {
  if (arg.substr(0, name.size()) != name) return false;
  if (arg.size() == name.size()) {
    value.reset();
    return true;
  }
  if (arg[name.size()] != '=') return false;
  value = arg.substr(name.size() + 1);
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

void report(const std::string& what, const std::string& error) {
  std::fflush(stdout);
  std::fprintf(stderr, "fq36adj: %s%s%s\n", what.c_str(), what.empty() ? "" : ": ", error.c_str());
}

// The chassis check without the refusal screen: a link failure and a wrong
// answer are told apart, as a script must react differently to them.
int check_chassis(const BatchContext& context) {
  uint16_t id = 0;
  if (monitor_read(IDENTITY_READ, CHASSIS_WORD, id) != 0) {
    if (const int signal = console_pending_signal()) {
      report("", "stopped by signal " + std::to_string(signal) +
                     " during the chassis check; nothing was written");
      return 128 + signal;
    }
    report("", "no answer from the monitor on " + std::string(PC_TYPE_NAMES[pc_type]) +
                   " to the chassis check " + link_give_up_reason(context.attempts_per_call()) +
                   " (link failure): check the cable, the PC type and the power; "
                   "nothing was written");
    return BATCH_LINK_FAILURE;
  }
  if (id != CHASSIS_ID) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "the monitor answers %u (0x%04x) to the chassis check, not %u: not an FQ36 "
                  "chassis; nothing was written",
                  id, id, CHASSIS_ID);
    report("", text);
    return BATCH_WRONG_CHASSIS;
  }
  return BATCH_OK;
}

}  // namespace

const char* const BATCH_USAGE =
    "Batch operations: any of them replaces the menus; they run in the order given.\n"
    "  --save=FILE       save the whole EEPROM to an image file\n"
    "  --load=FILE       write an image file (not 0a0 unless --all), verify it\n"
    "  --verify=FILE     compare the EEPROM with an image file\n"
    "  --dump            print the EEPROM as a hexadecimal table\n"
    "  --read=ADDR       print one byte (hexadecimal address, 0 to 37f)\n"
    "  --write=ADDR=VAL  write one byte and read it back (hexadecimal)\n"
    "  --edid-show       decode the DDC EDID block\n"
    "  --edid-set=LIST   serial=N,week=W,year=Y (any of them), then the checksum\n"
    "  --info            the information page's readings\n"
    "  --diff=F1,F2      compare two image files (no monitor)\n"
    "  --pc-type=N       PC type 1, 2 or 3 (else PCTYPE, else ADJPC)\n"
    "  --all             let a load write 0a0 (the EHT setting) as well\n"
    "  --no-verify       do not read a load back\n"
    "  --backup=FILE     save the EEPROM to FILE before the first load\n"
    "  --retries=N       rounds of ten more attempts before a link failure (2)\n"
    "  --json            --info as JSON\n"
    "  --quiet           no progress bar\n"
    "  --checked         take an EEPROM byte only when two readings agree\n"
    "Exit status of a batch run: 0 done, 1 mismatch, 2 bad usage or file,\n"
    "3 link failure, 4 not an FQ36 chassis.\n";

bool BatchRequest::needs_monitor() const {
  for (const BatchStep& step : steps) {
    if (OPERATIONS[static_cast<size_t>(step.op)].needs_monitor) return true;
  }
  return false;
}

int BatchContext::attempts_per_call() const { return LINK_ATTEMPTS * (1 + request.retries); }

int batch_option(std::string_view arg, BatchRequest& request, std::string& error) {
  std::optional<std::string_view> value;
  for (const OperationRow& row : OPERATIONS) {
    if (!option_named(arg, row.name, value)) continue;
    if (row.value == BatchValue::none && value) {
      error = std::string(row.name) + " takes no value";
      return -1;
    }
    if (row.value != BatchValue::none && !value) {
      error = std::string(row.name) + " needs a value (see --help)";
      return -1;
    }
    BatchStep step;
    step.op = row.op;
    step.option = arg;
    if (!parse_operation_value(row, value.value_or(""), step, error)) return -1;
    request.steps.push_back(std::move(step));
    return 1;
  }
  for (const ModifierRow& row : MODIFIERS) {
    if (!option_named(arg, row.name, value)) continue;
    if (row.takes_value != value.has_value()) {
      error = std::string(row.name) +
              (row.takes_value ? " needs a value (see --help)" : " takes no value");
      return -1;
    }
    return parse_modifier(row, value.value_or(""), request, error) ? 1 : -1;
  }
  return 0;
}

std::string batch_check(const BatchRequest& request, const BatchCommandLine& line) {
  if (!request.active()) {
    if (request.modifiers.empty()) return {};
    return request.modifiers.front() + " needs a batch operation (" + OPERATION_LIST + ")";
  }
  if (line.probe) return "--probe cannot be combined with batch operations";
  if (line.full_menu) return "--full-menu is for the menus; a batch load writes 0a0 with --all";
  for (const std::string& name : request.modifiers) {
    for (const ModifierRow& row : MODIFIERS) {
      if (name != row.name || !row.applies_to) continue;
      bool present = false;
      for (const BatchStep& step : request.steps) present |= step.op == *row.applies_to;
      if (!present) {
        return name + " applies to " + OPERATIONS[static_cast<size_t>(*row.applies_to)].name +
               " only";
      }
    }
  }
  if (line.pc_type_argument) {
    const std::string_view argument = line.pc_type_argument;
    if (argument != "1" && argument != "2" && argument != "3") {
      return "PCTYPE must be 1, 2 or 3, not '" + std::string(argument) + "'";
    }
    if (request.pc_type && *request.pc_type != argument[0] - '0') {
      return "--pc-type=" + std::to_string(*request.pc_type) + " and PCTYPE " +
             std::string(argument) + " disagree";
    }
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

std::optional<int16_t> batch_pc_type(const BatchRequest& request, const char* pc_type_argument,
                                     std::string& error) {
  if (request.pc_type) return static_cast<int16_t>(*request.pc_type - 1);
  if (pc_type_argument) return static_cast<int16_t>(leading_decimal(pc_type_argument) - 1);
  if (const auto adjpc = platform_getenv("ADJPC")) {
    if (const auto type = adjpc_named_type(*adjpc)) return type;
    // The menus would propose COM1 and let the technician stop it; here
    // nobody would see the guess.
    error =
        "ADJPC=" + *adjpc + " names no PC type (PC98, DOSV, DOSV1 or DOSV2): give --pc-type=1|2|3";
    return std::nullopt;
  }
  error = "no PC type: give --pc-type=1|2|3, the PCTYPE argument or ADJPC";
  return std::nullopt;
}

int batch_run(const BatchRequest& request, const BatchOperations& operations,
              const char* pc_type_argument, const BatchAttach& attach) {
  batch_progress_to(!request.quiet && isatty(STDERR_FILENO) ? stderr : nullptr);
  // A signal stops an operation between two exchanges, so it can say what
  // it had done; the entry still puts the link back.
  console_signals_install();
  BatchContext context{request};
  if (request.needs_monitor()) {
    std::string error;
    const auto type = batch_pc_type(request, pc_type_argument, error);
    if (!type) {
      report("", error);
      return BATCH_BAD_USAGE;
    }
    pc_type = *type;
    link_set_profile(port_profile_for(pc_type));
    if (attach && !attach(error)) {
      report("", error);
      return BATCH_BAD_USAGE;
    }
    link_set_unattended_retries(request.retries);
    if (const int status = check_chassis(context); status != BATCH_OK) return status;
  }
  for (const BatchStep& step : request.steps) {
    if (const int signal = console_pending_signal()) {
      report(step.option, "not begun: stopped by signal " + std::to_string(signal));
      return 128 + signal;
    }
    const BatchOperationFn operation = operations[static_cast<size_t>(step.op)];
    if (!operation) {
      report(step.option, "internal error: the operation is not part of this build");
      return BATCH_BAD_USAGE;
    }
    const BatchOutcome outcome = operation(step, context);
    std::fflush(stdout);
    if (outcome.status != BATCH_OK) {
      report(step.option, outcome.error);
      return outcome.status;
    }
  }
  return BATCH_OK;
}

void batch_progress_to(std::FILE* stream) { progress_stream = stream; }

BatchProgress::BatchProgress(const char* what, int total)
    : what_(what), total_(total > 0 ? total : 1), start_(std::chrono::steady_clock::now()) {
  if (progress_stream) draw(0);
}

BatchProgress::~BatchProgress() {
  if (!progress_stream) return;
  std::fputc('\n', progress_stream);
  std::fflush(progress_stream);
}

void BatchProgress::update(int done) {
  if (progress_stream) draw(done);
}

void BatchProgress::draw(int done) {
  constexpr int BAR_WIDTH = 32;
  const int percent = static_cast<int>(100LL * done / total_);
  const int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
          .count();
  // Redrawn only when something visible changes: one write per percent.
  if (percent == shown_percent_ && seconds == shown_seconds_) return;
  shown_percent_ = percent;
  shown_seconds_ = seconds;
  char bar[BAR_WIDTH + 1];
  const int filled = static_cast<int>(static_cast<int64_t>(BAR_WIDTH) * done / total_);
  for (int i = 0; i < BAR_WIDTH; ++i) bar[i] = i < filled ? '#' : '.';
  bar[BAR_WIDTH] = '\0';
  std::fprintf(progress_stream, "\r%-9s [%s] %3d%%  %lld:%02lld", what_, bar, percent,
               static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
  std::fflush(progress_stream);
}
