// SPDX-License-Identifier: GPL-2.0-or-later
// The journal at work on a link: before the first write to a monitor it
// takes the monitor's whole state (the first-seen copy when the journal does
// not know it, else the state the session starts from), and around every
// write it records the intent, then the result.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "journal/journal.h"

class JournalRecorder {
 public:
  // The whole state of the monitor on the link, read once, at the first write
  // (over the link, or handed over by a backend that holds it), and whether
  // the monitor is a simulated one; nothing with a one-line error when it
  // could not be read.
  using ReadState = std::function<std::optional<MonitorState>(bool& simulated, std::string& error)>;

  JournalRecorder(Journal& journal, SessionFacts facts, uint16_t chassis, ReadState read_state);
  ~JournalRecorder();
  JournalRecorder(const JournalRecorder&) = delete;
  JournalRecorder& operator=(const JournalRecorder&) = delete;

  // Before a write goes out: its record's number, or nothing with a
  // one-line error when the journal cannot record it; the write must then
  // not be sent.
  std::optional<int64_t> before(uint16_t command, uint16_t parameter, uint16_t value,
                                std::string& error);
  // After it: whether the monitor acknowledged it.
  void after(int64_t write, bool acknowledged);
  // A list of writes as one: the intents before the first goes out, the
  // results once the list is over (a crash in between leaves them unknown).
  struct Call {
    uint16_t command, parameter, value;
  };
  std::optional<std::vector<int64_t>> before(std::span<const Call> calls, std::string& error);
  // results[i] for ids[i]; unknown for a write not sent.
  void after(std::span<const int64_t> ids, std::span<const WriteResult> results);

  // The screen or batch operation the writes from now on belong to.
  void set_origin(std::string origin) { origin_ = std::move(origin); }
  // The monitor on the link by its journal id, its state read if it was not
  // yet (this is the session's one full read). Nothing with an error.
  std::optional<std::string> monitor(std::string& error);
  // The state as the journal knows it now: the reading and the writes since.
  const std::optional<MonitorState>& state() const { return state_; }
  // The session's number once it has begun.
  std::optional<int64_t> session() const { return session_; }
  // Whether the last failure was the reading of the monitor (the link gave
  // up), not the journal.
  bool reading_failed() const { return reading_failed_; }
  // Whether this run took the monitor's first-seen copy, and who it is.
  bool first_contact() const { return first_contact_; }
  const MonitorIdentity& identity() const { return identity_; }
  // Keeps an image file's content before it is replaced.
  bool keep_file(const std::string& path, const std::string& content, std::string& error);
  // Ends the session (if one began); false with an error when the journal
  // did not take it. The last error a write's result met is said too.
  bool finish(std::string& error);

  // Called once the first-seen copy is kept (the terminal's status row).
  std::function<void(const JournalRecorder&)> on_first_contact;

 private:
  bool begin(std::string& error);
  void apply(const WriteIntent& write);
  void note_identity();

  Journal& journal_;
  SessionFacts facts_;
  uint16_t chassis_;
  ReadState read_state_;
  std::optional<MonitorState> state_;
  MonitorIdentity identity_;
  std::string monitor_;
  std::optional<int64_t> session_;
  bool first_contact_ = false;
  std::string origin_;
  // The writes under way (a run of them where the backend runs exchanges
  // itself): their records and what they do.
  std::map<int64_t, WriteIntent> pending_;
  std::string lost_;  // a result the journal did not take
  bool finished_ = false;
  bool identity_changed_ = false;
  bool reading_failed_ = false;  // an acknowledged write to the EDID identity
};
