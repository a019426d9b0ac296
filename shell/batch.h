// SPDX-License-Identifier: GPL-2.0-or-later
// Batch mode for production lines and service scripts: operations named on
// the command line replace the menus and run in the order given, with no
// prompt and no countdown; results on standard output, one line for each
// failure on standard error, and an exit status a script can test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/pc_type.h"
#include "shell/progress.h"  // the operations' progress bar

enum BatchStatus : int {
  BATCH_OK = 0,
  BATCH_MISMATCH = 1,       // a verify, read-back or comparison found differences
  BATCH_BAD_USAGE = 2,      // bad options, or a file that cannot be used
  BATCH_LINK_FAILURE = 3,   // the link gave up after its unattended retries
  BATCH_WRONG_CHASSIS = 4,  // the chassis check was answered, but not by an FQ36
};

// The operations by name: each has its row in the option table, and its
// work bound by the program entry.
enum class BatchOp : uint8_t {
  save,
  load,
  verify,
  dump,
  read,
  write,
  edid_show,
  edid_set,
  info,
  diff,
  // The operations on the journal, listed apart in messages.
  undo,
  restore,
  extract
};

inline constexpr int BATCH_DEFAULT_RETRIES = 2;

// One operation as the command line gave it, its value already checked.
struct BatchStep {
  BatchOp op = BatchOp::dump;
  std::string option;                          // as typed, to name it in messages
  std::string file;                            // save, load, verify; the first file of diff
  std::string other_file;                      // the second file of diff
  uint16_t address = 0;                        // read, write
  uint16_t value = 0;                          // write
  std::optional<uint32_t> serial, week, year;  // edid-set; the year as a year (1990..2245)
  std::string kept;  // undo: the session; restore: "first-seen"; save-journal-image: what

  bool operator==(const BatchStep&) const = default;
};

struct BatchRequest {
  std::vector<BatchStep> steps;
  std::optional<PcType> pc_type;  // --pc-type
  std::string backup;             // saved before the first load
  bool all = false;               // a load writes 0x0A0 too
  bool no_verify = false;         // a load is not read back
  bool json = false;              // --info (and --history) as JSON
  bool quiet = false;             // no progress bar
  bool checked = false;           // an EEPROM byte counts once two readings agree
  bool force = false;             // a read-only or hard-linked image file is replaced
  bool fields = false;            // --dump and --diff name each byte's field
  int retries = BATCH_DEFAULT_RETRIES;
  std::vector<std::string> modifiers;  // the modifier options given, by name

  bool active() const { return !steps.empty(); }
  bool needs_monitor() const;
  bool uses_journal() const;  // an operation on the journal is among the steps
  bool operator==(const BatchRequest&) const = default;
};

// What one operation ends with: BATCH_OK, or a status and one line saying
// what went wrong and what became of the monitor and the files.
struct BatchOutcome {
  int status = BATCH_OK;
  std::string error;
};

// What the operations share during one run.
struct BatchContext {
  const BatchRequest& request;
  bool backup_taken = false;
  // Attempts one call makes before the link gives up.
  int attempts_per_call() const;
};

using BatchOperationFn = BatchOutcome (*)(const BatchStep& step, BatchContext& context);
// An operation and its work. The program entry binds them (they live with
// the screens whose work they share).
struct BatchOperation {
  BatchOp op;
  BatchOperationFn run;
};
using BatchOperations = std::span<const BatchOperation>;

// Binds the settled PC type's ports to the link before the first exchange;
// false with a one-line message.
using BatchAttach = std::function<bool(std::string& error)>;

// When an operation needs the monitor: settles the PC type, attaches the
// link, turns the retry prompt into unattended retries and checks the
// chassis. Then runs the steps in order and stops at the first that fails.
// Returns the exit status.
int batch_run(const BatchRequest& request, const BatchOperations& operations,
              std::optional<PcType> pc_type_argument, const BatchAttach& attach);
