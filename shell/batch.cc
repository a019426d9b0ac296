// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/batch.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "files/standard_output.h"
#include "journal/journal_run.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/options.h"
#include "shell/startup.h"
#include "terminal/console.h"

namespace {

// Runs the steps of a batch request in order and turns the first failure into the exit status. If
// any step needs the monitor, the PC type, the link and the chassis are settled before the first
// step, so a refusal there leaves nothing half done. Errors go out through one helper that flushes
// standard output first, which keeps them behind the output they follow.
void report(const std::string& what, const std::string& error) {
  standard_output_flush();
  error_line_print(what.empty() ? error : what + ": " + error);
}

// The chassis check without the refusal screen: a link failure and a wrong
// answer are told apart, as a script must react differently to them.
int check_chassis(const BatchContext& context, PcType type) {
  uint16_t id = 0;
  if (monitor_read(IDENTITY_READ, CHASSIS_WORD, id) != 0) {
    // A signal can also end the read without an answer, so it is looked for before the link is
    // blamed. The status is 128 plus the signal number, 130 for SIGINT.
    if (const int signal = console_pending_signal()) {
      report("", "stopped by signal " + std::to_string(signal) +
                     " during the chassis check; nothing was written");
      return 128 + signal;
    }
    report("", "no answer from the monitor on " + std::string(pc_type_name(type)) +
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

// One such step is enough; without any, batch_run skips the PC type, the attach and the chassis
// check.
bool BatchRequest::needs_monitor() const {
  for (const BatchStep& step : steps) {
    if (option_of_operation(step.op).needs_monitor) return true;
  }
  return false;
}

bool BatchRequest::uses_journal() const {
  for (const BatchStep& step : steps) {
    // This depends on the order of BatchOp: undo and everything declared after it count as journal
    // operations, so a new operation must be placed on the right side of it.
    if (step.op >= BatchOp::undo) return true;
  }
  return false;
}

// The first call counts too: 2 retries give three times LINK_ATTEMPTS.
int BatchContext::attempts_per_call() const { return LINK_ATTEMPTS * (1 + request.retries); }

int batch_run(const BatchRequest& request, const BatchOperations& operations,
              std::optional<PcType> pc_type_argument, const BatchAttach& attach) {
  // Progress is shown only when standard error is a terminal and quiet is off; the null pointer
  // stands for no progress.
  batch_progress_to(!request.quiet && standard_error_is_terminal() ? stderr : nullptr);
  // A signal stops an operation between two exchanges, so it can say what
  // it had done; the entry still puts the link back.
  console_signals_install();
  BatchContext context{request};
  if (request.needs_monitor()) {
    std::string error;
    const auto type = pc_type_unattended(request.pc_type, pc_type_argument, error);
    if (!type) {
      report("", error);
      return BATCH_BAD_USAGE;
    }
    pc_type_settle(*type);
    if (attach && !attach(error)) {
      report("", error);
      return BATCH_BAD_USAGE;
    }
    // Set before the chassis check, so that its read already runs with the retries its failure
    // message counts.
    link_set_unattended_retries(request.retries);
    if (const int status = check_chassis(context, *type); status != BATCH_OK) return status;
  }
  for (const BatchStep& step : request.steps) {
    // Checked before each step, so a signal that arrives late in one step keeps the next from
    // starting. Steps already finished stay done.
    if (const int signal = console_pending_signal()) {
      report(step.option, "not begun: stopped by signal " + std::to_string(signal));
      return 128 + signal;
    }
    const auto bound = std::find_if(operations.begin(), operations.end(),
                                    [&](const BatchOperation& o) { return o.op == step.op; });
    const BatchOperationFn operation = bound == operations.end() ? nullptr : bound->run;
    // An operation missing from the list and one listed with a null function end the same way.
    // Earlier steps may have run by then.
    if (!operation) {
      report(step.option, "internal error: the operation is not part of this build");
      return BATCH_BAD_USAGE;
    }
    journal_origin(step.option);
    const BatchOutcome outcome = operation(step, context);
    standard_output_flush();
    // The first failing step ends the batch with its own status; the steps after it are not tried.
    if (outcome.status != BATCH_OK) {
      report(step.option, outcome.error);
      return outcome.status;
    }
  }
  return BATCH_OK;
}
