// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_recorder.h"

#include "link/commands.h"

namespace {

// Records each write to a monitor before it goes out and again when its outcome is known, and
// keeps a copy of the monitor's state in step. A before call begins the session if needed, which
// first reads and identifies the monitor, then files the intent under the id the journal gives.
// The matching after call finds it by that id in pending_, records the result and applies an
// acknowledged value to state_. Later intents thus take their earlier values from memory, not from
// the link.
constexpr uint16_t EDID_IDENTITY_FIRST = 0x308;
// Inclusive: 0x308 to 0x30F are eight bytes.
constexpr uint16_t EDID_IDENTITY_LAST = 0x30F;

// What a write does, as the journal records it; its value before from the
// state known.
WriteIntent intent_of(uint16_t command, uint16_t parameter, uint16_t value,
                      const MonitorState& state, const std::string& by) {
  WriteIntent write;
  if (const auto address = eeprom_address_written(command, parameter)) {
    write = {WriteKind::eeprom, *address, state.eeprom[*address], uint16_t(value & 0xFF), by};
  } else if (command == DAC_WRITE && parameter < JOURNAL_DAC_COUNT) {
    write = {WriteKind::dac, parameter, state.dacs[parameter], value, by};
  } else if (command == STATUS_WRITE && parameter < JOURNAL_STATUS_COUNT) {
    write = {WriteKind::status, parameter, state.status[parameter], uint16_t(value & 0xFF), by};
  } else {
    // A command the monitor acts on itself (a key press, a preset store):
    // its parameter and value, no value before.
    write = {WriteKind::command, command, std::nullopt, uint16_t(parameter << 8 | (value & 0xFF)),
             by};
  }
  return write;
}

}  // namespace

JournalRecorder::JournalRecorder(Journal& journal, SessionFacts facts, uint16_t chassis,
                                 ReadState read_state)
    : journal_(journal),
      facts_(std::move(facts)),
      chassis_(chassis),
      read_state_(std::move(read_state)) {}

JournalRecorder::~JournalRecorder() {
  std::string ignored;
  // A destructor cannot report the error, so callers who want it call finish first; this second
  // call then does nothing.
  finish(ignored);
}

std::optional<std::string> JournalRecorder::monitor(std::string& error) {
  if (monitor_.empty()) {
    if (!state_) {
      // The reader also sets facts_.simulated, which add_monitor and begin_session store, so the
      // reading has to come before both. A state once read is kept, so a retry after a journal
      // error does not read the monitor again.
      state_ = read_state_(facts_.simulated, error);
      reading_failed_ = !state_;
      if (!state_) {
        error = "the monitor could not be read before its first write: " + error;
        return std::nullopt;
      }
      identity_ = monitor_identity(state_->eeprom, chassis_);
    }
    std::optional<std::string> known = journal_.monitor_of(identity_, error);
    // No id with an empty error means the journal does not know this monitor, which is no failure;
    // only a message stops here.
    if (!known && !error.empty()) return std::nullopt;
    if (!known) {
      known = journal_.add_monitor(identity_, facts_.simulated, *state_, error);
      if (!known) return std::nullopt;
      first_contact_ = true;
      if (on_first_contact) on_first_contact(*this);
    }
    monitor_ = *known;
  }
  return monitor_;
}

bool JournalRecorder::begin(std::string& error) {
  if (session_) return true;
  // Must come first: it fills monitor_ and state_, which the session's record is made from.
  if (!monitor(error)) return false;
  session_ = journal_.begin_session(monitor_, facts_, *state_, error);
  return session_.has_value();
}

std::optional<int64_t> JournalRecorder::before(uint16_t command, uint16_t parameter, uint16_t value,
                                               std::string& error) {
  if (!begin(error)) return std::nullopt;
  WriteIntent write = intent_of(command, parameter, value, *state_, origin_);
  const std::optional<int64_t> id = journal_.intent(*session_, write, error);
  // Stored only once the journal has given an id, so a refused intent leaves nothing pending.
  if (id) pending_[*id] = std::move(write);
  return id;
}

void JournalRecorder::after(int64_t write, bool acknowledged) {
  const auto pending = pending_.find(write);
  if (pending == pending_.end()) return;
  std::string error;
  if (!journal_.result(write, acknowledged ? WriteResult::ok : WriteResult::given_up, error)) {
    // The write has already gone out, so a failed record cannot undo it. The error waits in lost_
    // until finish reports it, and the state below is still updated.
    lost_ = error;
  }
  if (acknowledged) apply(pending->second);
  pending_.erase(pending);
  note_identity();
}

std::optional<std::vector<int64_t>> JournalRecorder::before(std::span<const Call> calls,
                                                            std::string& error) {
  if (!begin(error)) return std::nullopt;
  // Each value before is the one the list's earlier writes leave.
  MonitorState state = *state_;
  std::vector<WriteIntent> writes;
  for (const Call& call : calls) {
    writes.push_back(intent_of(call.command, call.parameter, call.value, state, origin_));
    const WriteIntent& write = writes.back();
    // Works on the local copy, as nothing has been sent yet. If a list writes 0xA5 and then 0xA6
    // to one EEPROM byte, the second intent has 0xA5 as its earlier value; state_ changes only
    // when results arrive.
    if (write.kind == WriteKind::eeprom) state.eeprom[write.address] = uint8_t(write.after);
  }
  std::vector<int64_t> ids;
  if (!journal_.intents(*session_, writes, ids, error)) return std::nullopt;
  for (size_t i = 0; i < ids.size(); ++i) pending_[ids[i]] = std::move(writes[i]);
  return ids;
}

void JournalRecorder::after(std::span<const int64_t> ids, std::span<const WriteResult> results) {
  std::vector<std::pair<int64_t, WriteResult>> list;
  for (size_t i = 0; i < ids.size() && i < results.size(); ++i) {
    list.emplace_back(ids[i], results[i]);
    const auto pending = pending_.find(ids[i]);
    if (pending == pending_.end()) continue;
    if (results[i] == WriteResult::ok) apply(pending->second);
    pending_.erase(pending);
  }
  std::string error;
  if (!journal_.results(*session_, list, error)) lost_ = error;
  // Called once after the whole list, so a serial number written over several bytes is looked at
  // when complete, not after each byte.
  note_identity();
}

void JournalRecorder::apply(const WriteIntent& write) {
  switch (write.kind) {
    case WriteKind::eeprom:
      state_->eeprom[write.address] = static_cast<uint8_t>(write.after);
      break;
    case WriteKind::dac:
      state_->dacs[write.address] = write.after;
      return;
    case WriteKind::status:
      state_->status[write.address] = static_cast<uint8_t>(write.after);
      return;
    case WriteKind::command:
      return;
  }
  if (write.address >= EDID_IDENTITY_FIRST && write.address <= EDID_IDENTITY_LAST) {
    identity_changed_ = true;
  }
}

void JournalRecorder::note_identity() {
  if (!identity_changed_) return;
  identity_changed_ = false;
  // A new EDID serial number: the monitor is known by it from now on too.
  const MonitorIdentity renamed = monitor_identity(state_->eeprom, chassis_);
  std::string error;
  // Compared with the identity first read, so writing the original bytes back adds nothing.
  if (renamed.key != identity_.key && !journal_.add_identity(renamed, monitor_, error)) {
    lost_ = error;
  }
}

bool JournalRecorder::keep_file(const std::string& path, const std::string& content,
                                std::string& error) {
  // Before a session has begun the file is kept under number 0, meaning no session.
  return journal_.keep_file(session_.value_or(0), path, content, error);
}

bool JournalRecorder::finish(std::string& error) {
  if (finished_) return true;
  // Set before the work, so an attempt that fails is not repeated by the destructor.
  finished_ = true;
  bool kept = lost_.empty();
  if (!kept) error = "the journal lost a write's result: " + lost_;
  if (session_ && !journal_.end_session(*session_, error)) kept = false;
  return kept;
}
