// SPDX-License-Identifier: GPL-2.0-or-later
// The run's journal: opened once from the command line (the default SQLite
// file, another one, a PostgreSQL database, or none), with the recorder of
// the link's session. One object owns them; the accessors below reach them
// only during its lifetime.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "journal/journal.h"
#include "journal/journal_recorder.h"

class JournalRun {
 public:
  // address empty: the default file (its folder made). The journal itself
  // is opened at its first use; a journal that cannot be opened then stops
  // the write that needed it. Null with a one-line error.
  static std::unique_ptr<JournalRun> open(const std::string& address, std::string& error);
  explicit JournalRun(std::unique_ptr<Journal> journal);
  ~JournalRun();
  JournalRun(const JournalRun&) = delete;
  JournalRun& operator=(const JournalRun&) = delete;

  Journal& journal() { return *journal_; }
  // The link's recorder from now on (one per run).
  JournalRecorder& record(SessionFacts facts, uint16_t chassis, JournalRecorder::ReadState read);
  JournalRecorder* recorder() { return recorder_.get(); }
  // Ends the session; false with a one-line error when the journal lost part of it.
  bool finish(std::string& error);

 private:
  std::unique_ptr<Journal> journal_;
  std::unique_ptr<JournalRecorder> recorder_;
};

// The run's journal and recorder; null when the journal is off or not open.
JournalRun* journal_run();
JournalRecorder* journal_recorder();
// The screen or batch operation the next writes belong to.
void journal_origin(const std::string& origin);
// Keeps an image file's content before the program replaces it (nothing to
// keep when it does not exist yet). False with a one-line error: the file
// must then not be replaced.
bool journal_keep_replaced(const std::string& path, std::string& error);
// The same, for FileReplacement::commit to call once the new text is safe.
std::function<bool(std::string& error)> journal_keeper(const std::string& path);
