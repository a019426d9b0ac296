// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_run.h"

#include <filesystem>

#include "files/state_folder.h"
#include "files/text_files.h"
#include "platform/environment.h"

namespace {

// Gives the rest of the program one journal and one recorder through free functions, without
// passing them around. The JournalRun constructor sets this pointer and its destructor clears it;
// outside that span the accessors return null, journal_origin does nothing and
// journal_keep_replaced lets the replacement go ahead. The pointer has no lock.
JournalRun* current = nullptr;

// An image file is a few kilobytes; one far larger is not kept whole.
constexpr size_t KEPT_FILE_LIMIT = 1 << 20;

}  // namespace

std::unique_ptr<JournalRun> JournalRun::open(const std::string& address, std::string& error) {
  error.clear();
  if (!address.empty()) return std::make_unique<JournalRun>(std::make_unique<Journal>(address));
  // The default place, made (or found missing) at the journal's first use.
  const auto xdg = platform_getenv("XDG_STATE_HOME");
  const auto home = platform_getenv("HOME");
  return std::make_unique<JournalRun>(std::make_unique<Journal>(
      state_file_path(xdg, home, "journal.sqlite3"), state_folder_base(xdg, home)));
}

JournalRun::JournalRun(std::unique_ptr<Journal> journal) : journal_(std::move(journal)) {
  current = this;
}

JournalRun::~JournalRun() {
  std::string ignored;
  finish(ignored);
  // A run constructed later may have taken the pointer over; it must not be cleared from under it.
  if (current == this) current = nullptr;
}

JournalRecorder& JournalRun::record(SessionFacts facts, uint16_t chassis,
                                    JournalRecorder::ReadState read) {
  // The recorder keeps a reference to *journal_, which is declared before it in the class and so
  // is destroyed after it. Calling this again destroys the earlier recorder, which ends its
  // session.
  recorder_ =
      std::make_unique<JournalRecorder>(*journal_, std::move(facts), chassis, std::move(read));
  return *recorder_;
}

bool JournalRun::finish(std::string& error) {
  if (!recorder_) return true;
  const bool kept = recorder_->finish(error);
  // With the recorder gone, journal_recorder() returns null and a second finish returns true at
  // once.
  recorder_.reset();
  return kept;
}

JournalRun* journal_run() { return current; }
JournalRecorder* journal_recorder() { return current ? current->recorder() : nullptr; }

void journal_origin(const std::string& origin) {
  if (JournalRecorder* recorder = journal_recorder()) recorder->set_origin(origin);
}

bool journal_keep_replaced(const std::string& path, std::string& error) {
  if (!current) return true;
  std::string text;
  // The limit of 1 << 20 is 1048576 bytes. A missing file counts as success, while a refused one
  // blocks the replacement.
  switch (regular_file_read(path, KEPT_FILE_LIMIT, text, error)) {
    case FileRead::missing:
      return true;
    case FileRead::refused:
      error = "the journal cannot keep " + path + " before it is replaced: " + error;
      return false;
    case FileRead::read:
      break;
  }
  // Kept by its full name: "golden.img" alone says little a week later.
  std::error_code ignored;
  const std::string full = std::filesystem::absolute(path, ignored).string();
  std::string kept_error;
  if (current->recorder()) {
    if (current->recorder()->keep_file(full, text, kept_error)) return true;
  } else if (current->journal().keep_file(0, full, text, kept_error)) {
    return true;
  }
  error = "the journal cannot keep " + path + " before it is replaced: " + kept_error;
  return false;
}

std::function<bool(std::string& error)> journal_keeper(const std::string& path) {
  // The path is captured by value, since the function may be called after the argument is gone.
  return [path](std::string& error) { return journal_keep_replaced(path, error); };
}
