// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/journal_hook.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

#include "files/standard_output.h"
#include "journal/journal_history.h"
#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "shell/progress.h"
#include "terminal/console.h"

namespace {

constexpr const char* VERSION = "0.28";

std::string user_name() {
  if (const auto user = platform_getenv("USER"); user && !user->empty()) return *user;
  const passwd* entry = getpwuid(getuid());
  return entry ? entry->pw_name : std::to_string(getuid());
}

std::string host_name() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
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
  return JournalRun::open(options.journal, error);
}

SessionFacts journal_session_facts(const CommandLine& options, const std::string& link,
                                   const std::string& device, bool simulated) {
  std::string operation;
  for (const BatchStep& step : options.batch.steps) {
    operation += (operation.empty() ? "" : " ") + step.option;
  }
  if (operation.empty()) operation = "menus";
  return {VERSION, link, device, user_name(), host_name(), operation, simulated};
}

std::optional<MonitorState> monitor_state_over_link(bool on_screen, std::string& error) {
  MonitorState state;
  constexpr int TOTAL = EEPROM_SIZE + JOURNAL_STATUS_COUNT + JOURNAL_DAC_COUNT;
  BatchProgress progress("journal copy", TOTAL);
  std::vector<EepromByte> bytes(EEPROM_SIZE);
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) bytes[a].address = a;
  eeprom_failures_reset();
  const size_t read = eeprom_read_bytes(bytes, [&](size_t n) {
    progress.update(static_cast<int>(n));
    if (on_screen && n % 64 == 0) {
      console_status(
          "reading the monitor before its first write: " + std::to_string(n * 100 / TOTAL) + "%");
    }
    return true;
  });
  if (read < bytes.size()) {
    error = "the link gave up reading EEPROM byte " + std::to_string(read);
    return std::nullopt;
  }
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) state.eeprom[a] = bytes[a].value;
  for (uint16_t i = 0; i < JOURNAL_STATUS_COUNT; ++i) {
    uint16_t value = 0;
    if (monitor_read(STATUS_READ, i, value) != 0) {
      error = "the link gave up reading status byte " + std::to_string(i);
      return std::nullopt;
    }
    state.status[i] = static_cast<uint8_t>(value);
  }
  for (uint16_t d = 0; d < JOURNAL_DAC_COUNT; ++d) {
    uint16_t value = 0;
    if (monitor_read(DAC_READ, d, value) != 0) {
      error = "the link gave up reading DAC " + std::to_string(d);
      return std::nullopt;
    }
    state.dacs[d] = value;
  }
  progress.update(TOTAL);
  if (on_screen) console_status("");
  return state;
}

namespace {

WriteResult result_of(const MonitorCall& call) {
  if (call.done) return WriteResult::ok;
  return call.given_up ? WriteResult::given_up : WriteResult::not_sent;
}

}  // namespace

JournalHook::JournalHook(JournalRecorder& recorder) {
  LinkWriteObserver observer;
  observer.before = [&recorder](const MonitorCall& call) {
    std::string error;
    const auto id = recorder.before(call.command, call.parameter, call.value, error);
    if (!id) throw JournalFailed{error};
    return *id;
  };
  observer.after = [&recorder](int64_t id, const MonitorCall& call) {
    recorder.after(id, call.done);
  };
  observer.before_list = [&recorder](std::span<const MonitorCall> calls) {
    std::vector<JournalRecorder::Call> writes;
    for (const MonitorCall& call : calls) {
      if (call.write) writes.push_back({call.command, call.parameter, call.value});
    }
    std::string error;
    const auto ids = recorder.before(writes, error);
    if (!ids) throw JournalFailed{error};
    // A token for each call: the write's record, 0 for a read.
    std::vector<int64_t> tokens;
    size_t next = 0;
    for (const MonitorCall& call : calls) tokens.push_back(call.write ? (*ids)[next++] : 0);
    return tokens;
  };
  observer.after_list = [&recorder](std::span<const int64_t> tokens,
                                    std::span<const MonitorCall> calls) {
    std::vector<int64_t> ids;
    std::vector<WriteResult> results;
    for (size_t i = 0; i < calls.size() && i < tokens.size(); ++i) {
      if (!calls[i].write) continue;
      ids.push_back(tokens[i]);
      results.push_back(result_of(calls[i]));
    }
    recorder.after(ids, results);
  };
  link_observe_writes(std::move(observer));
}

JournalHook::~JournalHook() { link_observe_writes(LinkWriteObserver()); }

int journal_history_run(const CommandLine& options) {
  std::string error;
  std::unique_ptr<JournalRun> run = JournalRun::open(options.journal, error);
  std::string text;
  if (!run || !journal_history(run->journal(), *options.history, options.batch.json, text, error)) {
    error_line_print(error);
    return 2;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}
