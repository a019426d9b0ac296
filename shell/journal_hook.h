// SPDX-License-Identifier: GPL-2.0-or-later
// The journal bound to the run: opened from the command line (or left off
// with a warning), its recorder told of every write the link makes, and
// --history answered without a monitor.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "journal/journal_run.h"
#include "shell/options.h"

// A write the journal could not record: the run ends before it goes out.
struct JournalFailed {
  std::string error;
};

// The run's journal as the command line asks; null with the error empty
// when it is off (--no-journal, said on standard error), null with a
// one-line error when it cannot be opened.
std::unique_ptr<JournalRun> journal_start(const CommandLine& options, std::string& error);

// What the session says of itself, from the command line and the system.
SessionFacts journal_session_facts(const CommandLine& options, const std::string& link,
                                   const std::string& device, bool simulated);

// The monitor's whole state over the link: the EEPROM, the status bytes and
// the DACs, with the batch progress bar, and on a terminal's status row
// (on_screen) the share read.
std::optional<MonitorState> monitor_state_over_link(bool on_screen, std::string& error);

// Records every write of the link in the run's recorder from now on, until
// the returned guard goes.
class JournalHook {
 public:
  explicit JournalHook(JournalRecorder& recorder);
  ~JournalHook();
  JournalHook(const JournalHook&) = delete;
  JournalHook& operator=(const JournalHook&) = delete;
};

// --history[=MONITOR] [--json]: the exit status.
int journal_history_run(const CommandLine& options);
