// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/journal_hook.h"

#include <algorithm>
#include <cstdio>

#include "files/standard_output.h"
#include "journal/journal_history.h"
#include "journal/journal_store.h"
#include "platform/environment.h"
#include "platform/identity.h"
#include "shell/progress.h"
#include "shell/version.h"
#include "terminal/console.h"

namespace {

// Puts the journal between a run and its link, so that a write's intent is recorded before it goes
// out and its result afterwards. JournalHook installs itself as the link's observer; before_write
// and after_write handle single writes, while before_list and after_list bracket a batch whose
// record ids are held in listed_. A recording that fails is thrown as JournalFailed. The free
// functions open the journal, describe the session, read the monitor's state and print the
// history.
WriteResult result_of(const MonitorCall& call) {
  if (call.done) return WriteResult::ok;
  return call.given_up ? WriteResult::given_up : WriteResult::not_sent;
}

}  // namespace

std::unique_ptr<JournalRun> journal_start(const CommandLine& options, std::string& error) {
  error.clear();
  if (options.no_journal) {
    error_line_print(
        "the journal is off (--no-journal): this run's writes are not recorded "
        "and cannot be undone");
    return nullptr;
  }
  // Without a store for the default file, a run goes on as without a
  // journal rather than refuse every write (a journal named is still tried).
  if (options.journal.empty() && !journal_file_store_available()) {
    error_line_print(
        "the journal is off (this build has no SQLite): this run's writes are not recorded "
        "and cannot be undone");
    return nullptr;
  }
  return JournalRun::open(options.journal, error);
}

SessionFacts journal_session_facts(const CommandLine& options, const std::string& link,
                                   const std::string& device) {
  std::string operation;
  // The options are joined with single spaces in step order, so steps A and B give "A B".
  for (const BatchStep& step : options.batch.steps) {
    operation += (operation.empty() ? "" : " ") + step.option;
  }
  if (operation.empty()) operation = "menus";
  return {std::string(program_version()), link,      device, platform_user_name(),
          platform_host_name(),           operation, false};
}

std::optional<MonitorState> journal_read_monitor(Link& link, bool on_screen, bool& simulated,
                                                 std::string& error) {
  std::optional<BatchProgress> progress;
  int shown = -1;
  const auto snapshot = link.exchanger().read_monitor([&](size_t done, size_t total) {
    // The total is known only from the first callback, so the bar is made there.
    if (!progress) progress.emplace("journal copy", static_cast<int>(total));
    progress->update(static_cast<int>(done));
    const int percent = static_cast<int>(done * 100 / total);
    // Redraws once per ten percent. The starting -1 divides to 0, as 0 to 9 percent do, so the
    // first text appears at 10 percent or above.
    if (on_screen && percent / 10 != shown / 10) {
      shown = percent;
      console_status("reading the monitor before its first write: " + std::to_string(percent) +
                     "%");
    }
  });
  if (on_screen && shown >= 0) console_status("");
  MonitorState state;
  // The sizes must match before the copies below, which write as many elements into state's arrays
  // as the snapshot holds.
  if (!snapshot || snapshot->eeprom.size() != state.eeprom.size() ||
      snapshot->status.size() != state.status.size() ||
      snapshot->dacs.size() != state.dacs.size()) {
    error = "the link gave up on a reading";
    return std::nullopt;
  }
  std::copy(snapshot->eeprom.begin(), snapshot->eeprom.end(), state.eeprom.begin());
  std::copy(snapshot->status.begin(), snapshot->status.end(), state.status.begin());
  std::copy(snapshot->dacs.begin(), snapshot->dacs.end(), state.dacs.begin());
  simulated = snapshot->simulated;
  return state;
}

JournalHook::JournalHook(JournalRecorder& recorder, Link& link)
    : recorder_(recorder), link_(link), previous_(link.write_observer) {
  link.write_observer = this;
}

// Puts back the observer found at construction, so nested hooks must be destroyed in reverse
// order.
JournalHook::~JournalHook() { link_.write_observer = previous_; }

JournalFailed JournalHook::failure(const std::string& error) const {
  return {error, recorder_.reading_failed() ? BATCH_LINK_FAILURE : BATCH_BAD_USAGE};
}

void JournalHook::before_write(uint16_t command, uint16_t parameter, uint16_t value) {
  if (in_list_) return;  // recorded with its list
  std::string error;
  single_ = recorder_.before(command, parameter, value, error);
  if (!single_) throw failure(error);
}

void JournalHook::after_write(uint16_t, uint16_t, uint16_t, bool done) {
  if (in_list_ || !single_) return;
  recorder_.after(*single_, done);
  single_.reset();
}

void JournalHook::before_list(std::span<const MonitorCall> calls) {
  std::vector<JournalRecorder::Call> writes;
  for (const MonitorCall& call : calls) {
    if (call.write) writes.push_back({call.command, call.parameter, call.value});
  }
  std::string error;
  const auto ids = recorder_.before(writes, error);
  if (!ids) throw failure(error);
  // Set only once the recorder has accepted the list: after a throw, in_list_ is still false and
  // after_list does nothing.
  listed_ = *ids;
  in_list_ = true;
}

void JournalHook::after_list(std::span<const MonitorCall> calls) {
  if (!in_list_) return;
  in_list_ = false;
  // Built with the same filter and order as in before_list, so that result n belongs to id n: for
  // a read and two writes there are two ids and two results.
  std::vector<WriteResult> results;
  for (const MonitorCall& call : calls) {
    if (call.write) results.push_back(result_of(call));
  }
  recorder_.after(listed_, results);
  listed_.clear();
}

int journal_history_run(const CommandLine& options) {
  std::string error;
  std::unique_ptr<JournalRun> run = JournalRun::open(options.journal, error);
  std::string text;
  // options.history must hold a value by now; when run is null the test stops before using either.
  if (!run || !journal_history(run->journal(), *options.history, options.batch.json, text, error)) {
    error_line_print(error);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
