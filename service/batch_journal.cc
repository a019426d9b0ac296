// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/batch_journal.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "files/file_replacement.h"
#include "journal/journal_run.h"
#include "link/commands.h"
#include "link/eeprom.h"
#include "link/link.h"
#include "service/batch_eeprom.h"
#include "service/eeprom_image.h"
#include "service/eeprom_image_format.h"
#include "terminal/console.h"

namespace {

// The status counterpart of EepromByte, for bytes that go out one monitor_write at a time rather
// than as a list.
struct StatusByte {
  uint16_t index;
  uint8_t value;
};

// What a write-back puts on the monitor.
struct WriteBack {
  std::vector<EepromByte> eeprom;
  std::vector<StatusByte> status;
};

// The refusal shared by undo and restore, which both need the journal and its recorder.
BatchOutcome journal_off() {
  return {BATCH_BAD_USAGE, "the journal is off (--no-journal): nothing was written"};
}

// The bytes written, then read back and compared, as a load does.
BatchOutcome write_back(WriteBack& back, const char* label, const BatchContext& context,
                        const std::string& done) {
  {
    // The inner block ends this bar before the status bytes are written and the read-back starts a
    // bar of its own.
    BatchProgress progress(label, EEPROM_SIZE);
    const size_t written = eeprom_write_bytes(back.eeprom, [&](size_t n) {
      progress.update(back.eeprom[n].address);
      return !console_pending_signal();
    });
    // A short count makes the entry at that index the first one not written, whether the link or a
    // signal stopped the pass.
    if (written < back.eeprom.size()) {
      return batch_stopped(context, "writing", back.eeprom[written].address,
                           "the journal holds what was written");
    }
    progress.update(EEPROM_SIZE);
  }
  for (const StatusByte& status : back.status) {
    if (monitor_write(STATUS_WRITE, status.index, status.value) != 0) {
      return {BATCH_LINK_FAILURE, "status byte " + std::to_string(status.index) + " not written " +
                                      link_give_up_reason(context.attempts_per_call())};
    }
  }
  AddressSet differing;
  {
    BatchProgress progress("read-back", EEPROM_SIZE);
    // A fresh list with only the addresses filled in, so the values compared below come from the
    // monitor and not from what was sent.
    std::vector<EepromByte> read(back.eeprom.size());
    for (size_t i = 0; i < read.size(); ++i) read[i].address = back.eeprom[i].address;
    const size_t got = batch_read_listed(context, read, &progress);
    if (got < read.size()) {
      return batch_stopped(context, "reading back", read[got].address, "every byte was written");
    }
    // Both lists hold the same addresses at the same positions, so one index serves both.
    // Differences are gathered over the whole pass so that one message can name them together.
    for (size_t i = 0; i < read.size(); ++i) {
      if (read[i].value != back.eeprom[i].value) differing.set(read[i].address);
    }
    progress.update(EEPROM_SIZE);
  }
  for (const StatusByte& status : back.status) {
    uint16_t value = 0;
    if (monitor_read(STATUS_READ, status.index, value) != 0) {
      return {BATCH_LINK_FAILURE, "status byte " + std::to_string(status.index) +
                                      " not read back " +
                                      link_give_up_reason(context.attempts_per_call())};
    }
    // The reading is 16 bits wide but a status byte is 8, so only the low half counts: 0112
    // matches 12.
    if ((value & 0xFF) != status.value) {
      return {BATCH_MISMATCH,
              "read back: status byte " + std::to_string(status.index) + " differs"};
    }
  }
  if (differing.any()) return batch_differ(differing, "read back: ");
  std::printf("%s, read back and verified\n", done.c_str());
  return {};
}

// Where a later session wrote one of the bytes: its number, and the byte.
std::optional<std::pair<int64_t, std::string>> overwritten_later(
    const std::vector<JournalSessionRecord>& sessions, int64_t after,
    const std::map<std::pair<WriteKind, uint16_t>, uint8_t>& bytes) {
  // Later means a higher session number. The first matching write in list order is enough to
  // refuse the undo, so the search stops there.
  for (const JournalSessionRecord& s : sessions) {
    if (s.id <= after) continue;
    for (const JournalWriteRecord& w : s.writes) {
      // Writes that were given up or never sent do not count as changes, by the same rule
      // batch_undo applies. The key includes the kind, so EEPROM address 5 and status byte 5 are
      // not confused.
      if (w.result == WriteResult::given_up || w.result == WriteResult::not_sent ||
          !bytes.contains({w.kind, w.address})) {
        continue;
      }
      const std::string what = w.kind == WriteKind::eeprom
                                   ? batch_address(w.address)
                                   : "status byte " + std::to_string(w.address);
      return std::pair(s.id, what);
    }
  }
  return std::nullopt;
}

}  // namespace

// All checks come before the first write: the session must exist, belong to the monitor on the
// link and, without --force, have none of its bytes changed by a later session. Only then are the
// old values written back and verified.
BatchOutcome batch_undo(const BatchStep& step, BatchContext& context) {
  JournalRun* run = journal_run();
  JournalRecorder* recorder = journal_recorder();
  if (!run || !recorder) return journal_off();
  // std::stoll throws on text that does not begin with a number, so step.kept must already hold
  // one here.
  const int64_t number = std::stoll(step.kept);
  std::string error;
  const auto session = run->journal().session(number, error);
  if (!session) return {BATCH_BAD_USAGE, error + "; nothing was written"};
  const auto monitor = recorder->monitor(error);
  if (!monitor) return {BATCH_LINK_FAILURE, error + "; nothing was written"};
  // The old values describe one particular monitor, and writing them to another would overwrite
  // its own settings.
  if (session->monitor != *monitor) {
    return {BATCH_BAD_USAGE, "session " + step.kept + " is of monitor " + session->monitor +
                                 ", not of the one on the link (" + *monitor +
                                 "); nothing was written"};
  }
  // The value each byte had before the session's first write to it.
  std::map<std::pair<WriteKind, uint16_t>, uint8_t> before;
  // This relies on the writes being listed in the order they were made.
  for (const JournalWriteRecord& w : session->writes) {
    if (w.kind != WriteKind::eeprom && w.kind != WriteKind::status) continue;
    // A write given up or never sent changed nothing; one whose result is
    // unknown (a crash) may have.
    if (w.result == WriteResult::given_up || w.result == WriteResult::not_sent || !w.before) {
      continue;
    }
    // try_emplace keeps the first entry for a byte and ignores later ones. If the session took a
    // byte from 10 to 20 and then to 30, the 10 is kept and undo writes 10, not 20.
    before.try_emplace({w.kind, w.address}, static_cast<uint8_t>(*w.before));
  }
  if (!context.request.force) {
    std::vector<JournalSessionRecord> sessions;
    if (!run->journal().sessions(*monitor, sessions, error)) {
      return {BATCH_BAD_USAGE, error + "; nothing was written"};
    }
    // Only the bytes this undo would write are looked for, so later sessions that touched other
    // bytes do not stand in its way.
    if (const auto later = overwritten_later(sessions, number, before)) {
      return {BATCH_BAD_USAGE, "session " + std::to_string(later->first) + " changed " +
                                   later->second + " after session " + step.kept +
                                   " (--force undoes it all the same); nothing was written"};
    }
  }
  WriteBack back;
  // The map is sorted by kind and then address, so each list comes out in ascending order. An
  // empty map gives two empty lists, and the success line then counts 0 and 0.
  for (const auto& [where, value] : before) {
    if (where.first == WriteKind::eeprom) back.eeprom.push_back({where.second, value});
    if (where.first == WriteKind::status) back.status.push_back({where.second, value});
  }
  // Set after the last check, so a refused undo leaves the recorder's origin alone.
  recorder->set_origin(step.option);
  return write_back(back, "undo", context,
                    "undid session " + step.kept + ": " + std::to_string(back.eeprom.size()) +
                        " EEPROM and " + std::to_string(back.status.size()) + " status bytes");
}

// Puts back the journal's first-seen copy of whichever monitor is on the link. Unlike undo it does
// not look at sessions, so changes made in any of them are overwritten without --force.
BatchOutcome batch_restore(const BatchStep& step, BatchContext& context) {
  JournalRun* run = journal_run();
  JournalRecorder* recorder = journal_recorder();
  if (!run || !recorder) return journal_off();
  std::string error;
  const auto monitor = recorder->monitor(error);
  if (!monitor) return {BATCH_LINK_FAILURE, error + "; nothing was written"};
  const auto kept = run->journal().first_seen(*monitor, error);
  if (!kept) return {BATCH_BAD_USAGE, error + "; nothing was written"};
  const bool spare = !context.request.all;
  WriteBack back;
  for (uint16_t a = 0; a < EEPROM_SIZE; ++a) {
    // Without --all the spared byte is left out of the list altogether, so it is neither written
    // nor compared in the read-back: 895 of the 896 bytes go out.
    if (!(spare && a == IMAGE_SPARED_ADDRESS)) back.eeprom.push_back({a, kept->eeprom[a]});
  }
  // A byte's position in the kept status is its index on the monitor.
  for (uint16_t i = 0; i < kept->status.size(); ++i) back.status.push_back({i, kept->status[i]});
  recorder->set_origin(step.option);
  return write_back(
      back, "restore", context,
      "restored the first-seen copy of " + *monitor + (spare ? " (0a0 left as it was)" : ""));
}

// Needs the journal but not the recorder, since nothing here asks which monitor is on the link.
// The source is looked up completely before the output file is created.
BatchOutcome batch_extract(const BatchStep& step, BatchContext& context) {
  JournalRun* run = journal_run();
  if (!run) return {BATCH_BAD_USAGE, "the journal is off (--no-journal): nothing was saved"};
  std::string error;
  std::optional<std::string> text;
  // step.kept takes three forms: "file:12" for the content of a kept file, "first-seen:" followed
  // by a monitor, and a bare number for the EEPROM as it was when that session started.
  if (step.kept.starts_with("file:")) {
    text = run->journal().file_content(std::stoll(step.kept.substr(5)), error);
  } else {
    std::optional<MonitorState> state;
    if (step.kept.starts_with("first-seen:")) {
      // The prefix "first-seen:" is 11 characters long; what follows is resolved to a monitor
      // before its copy is fetched.
      const auto monitor = run->journal().find_monitor(step.kept.substr(11), error);
      if (monitor) state = run->journal().first_seen(*monitor, error);
    } else {
      state = run->journal().session_start(std::stoll(step.kept), error);
    }
    // A kept file is written out as it is, while a monitor's state is first formatted as an image;
    // its status bytes are not part of that.
    if (state) text = eeprom_image_format(state->eeprom);
  }
  // Every failed lookup ends here with text still empty, before step.file is touched.
  if (!text) return {BATCH_BAD_USAGE, error + "; " + step.file + " was not written"};
  FileReplacement file;
  // The commit runs only if the create succeeded, and either failure leaves its reason in error.
  if (!file.create(step.file, error, context.request.force) ||
      !file.commit(*text, error, journal_keeper(file.target()))) {
    return {BATCH_BAD_USAGE, error + "; " + step.file + " was not written"};
  }
  std::printf("saved %s from the journal to %s\n", step.kept.c_str(), step.file.c_str());
  return {};
}
