// SPDX-License-Identifier: GPL-2.0-or-later
// The journal bound to the run's link: opened from the command line (or left
// off with a warning), its recorder told of every write the link makes, the
// monitor's state read through the link's backend before the first write,
// and --history answered without a monitor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/journal_run.h"
#include "link/running_link.h"
#include "shell/options.h"

// A write the journal could not record: the run ends before it goes out,
// with a batch run's status (a link failure when the monitor could not be
// read, else a file that cannot be used).
struct JournalFailed {
  std::string error;
  int status = 2;
};

// The run's journal as the command line asks; null with the error empty
// when it is off (--no-journal, said on standard error), null with a
// one-line error when it has no place.
std::unique_ptr<JournalRun> journal_start(const CommandLine& options, std::string& error);

// What the session says of itself, from the command line and the system.
SessionFacts journal_session_facts(const CommandLine& options, const std::string& link,
                                   const std::string& device);

// The monitor's whole state through the link's backend, with the batch
// progress bar and, on a terminal (on_screen), the share read on the status
// row. Whether it is the simulated monitor goes into simulated.
std::optional<MonitorState> journal_read_monitor(Link& link, bool on_screen, bool& simulated,
                                                 std::string& error);

// The recorder as the link's write observer for the hook's lifetime: every
// write's intent before it goes out (a list's all at once), its result after.
class JournalHook final : public LinkWriteObserver {
 public:
  JournalHook(JournalRecorder& recorder, Link& link);
  ~JournalHook() override;
  JournalHook(const JournalHook&) = delete;
  JournalHook& operator=(const JournalHook&) = delete;

  void before_write(uint16_t command, uint16_t parameter, uint16_t value) override;
  void after_write(uint16_t command, uint16_t parameter, uint16_t value, bool done) override;
  void before_list(std::span<const MonitorCall> calls) override;
  void after_list(std::span<const MonitorCall> calls) override;

 private:
  JournalFailed failure(const std::string& error) const;

  JournalRecorder& recorder_;
  Link& link_;
  LinkWriteObserver* previous_;
  std::optional<int64_t> single_;  // the write under way outside a list
  std::vector<int64_t> listed_;    // the list's records, one for each of its writes
  bool in_list_ = false;
};

// --history[=MONITOR] [--json]: the exit status.
int journal_history_run(const CommandLine& options);
