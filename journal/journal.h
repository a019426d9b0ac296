// SPDX-License-Identifier: GPL-2.0-or-later
// The journal's records: every monitor with the copy of its state kept at
// first contact, every session that wrote to one, every write with the value
// before and after (its intent recorded ahead of it, its result after), and
// the old content of image files the program replaced. Over any store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "journal/journal_store.h"
#include "link/eeprom.h"

inline constexpr int JOURNAL_STATUS_COUNT = 5;
inline constexpr int JOURNAL_DAC_COUNT = 29;

// Everything the program can write on a monitor, as one reading.
struct MonitorState {
  std::array<uint8_t, EEPROM_SIZE> eeprom{};
  std::array<uint8_t, JOURNAL_STATUS_COUNT> status{};
  std::array<uint16_t, JOURNAL_DAC_COUNT> dacs{};
  bool operator==(const MonitorState&) const = default;
};

// Who a monitor is: its EDID manufacturer, product code and serial number,
// and the chassis answer. `key` is the journal's name of the monitor,
// "FQX-0036-12345678"; `serial` is its EDID serial number.
struct MonitorIdentity {
  std::string key;
  uint32_t serial = 0;
  uint16_t chassis = 0;
};
MonitorIdentity monitor_identity(const std::array<uint8_t, EEPROM_SIZE>& eeprom, uint16_t chassis);

enum class WriteKind : uint8_t { dac, status, eeprom, command };
const char* write_kind_name(WriteKind kind);
std::optional<WriteKind> write_kind_named(std::string_view name);

// What became of a write: recorded before it went out (unknown until the
// link says), acknowledged, given up, or never sent (a list of writes that
// stopped before it).
enum class WriteResult : uint8_t { unknown, ok, given_up, not_sent };

struct WriteIntent {
  WriteKind kind = WriteKind::eeprom;
  uint16_t address = 0;            // the EEPROM address, the DAC, the status byte, or the command
  std::optional<uint16_t> before;  // unknown for a command
  uint16_t after = 0;
  std::string by;  // the screen or batch operation
};

// What a session says about itself.
struct SessionFacts {
  std::string version;
  std::string link;
  std::string device;
  std::string user;
  std::string host;
  std::string operation;  // the batch operations given, or "menus"
  bool simulated = false;
  bool operator==(const SessionFacts&) const = default;
};

// Read back for --history and the undo.
struct JournalWriteRecord {
  int64_t id = 0;
  std::string time;
  WriteKind kind = WriteKind::eeprom;
  uint16_t address = 0;
  std::optional<uint16_t> before;
  uint16_t after = 0;
  std::string by;
  WriteResult result = WriteResult::unknown;
};
struct JournalSessionRecord {
  int64_t id = 0;
  std::string monitor;
  std::string started;
  std::optional<std::string> ended;
  SessionFacts facts;
  std::vector<JournalWriteRecord> writes;
};
struct JournalFileRecord {
  int64_t id = 0;
  int64_t session = 0;
  std::string time;
  std::string path;
};
struct JournalMonitorRecord {
  std::string id;
  uint16_t chassis = 0;
  uint32_t serial = 0;
  bool simulated = false;
  std::string first_seen;
  std::string last_seen;
  int64_t sessions = 0;
  int64_t writes = 0;
};

class Journal {
 public:
  // Opens (creating the schema if it is not there) the journal at address:
  // "postgresql://..." or a file name. Null with a one-line error.
  static std::unique_ptr<Journal> open(const std::string& address, std::string& error);
  // The journal at address, opened only when it is first used, so that a
  // run that writes nothing touches no journal; each use then fails with
  // the reason when it cannot be opened.
  // base, when given, is the folder below which the file's missing folders
  // are made then; an empty address has no place, which each use says.
  explicit Journal(std::string address, std::string base = {})
      : address_(std::move(address)), base_(std::move(base)) {}

  std::string where() const { return store_ ? store_->where() : address_; }

  // The monitor a state belongs to, known by any identity it had; nothing
  // when the journal has never seen it.
  std::optional<std::string> monitor_of(const MonitorIdentity& identity, std::string& error);
  // Keeps the first-seen copy of a monitor not seen before; its id.
  std::optional<std::string> add_monitor(const MonitorIdentity& identity, bool simulated,
                                         const MonitorState& state, std::string& error);
  // Another identity of a known monitor (after the program changed its EDID
  // serial number); nothing when another monitor already has it.
  bool add_identity(const MonitorIdentity& identity, const std::string& monitor,
                    std::string& error);
  // A session of the monitor, starting from state; its number.
  std::optional<int64_t> begin_session(const std::string& monitor, const SessionFacts& facts,
                                       const MonitorState& state, std::string& error);
  bool end_session(int64_t session, std::string& error);
  // The intent, recorded before the write goes out; its number.
  std::optional<int64_t> intent(int64_t session, const WriteIntent& write, std::string& error);
  bool result(int64_t write, WriteResult result, std::string& error);
  // The same for a list of writes, each list in one transaction: the intents
  // before the first goes out (their numbers into ids), the results after.
  bool intents(int64_t session, std::span<const WriteIntent> writes, std::vector<int64_t>& ids,
               std::string& error);
  // The list's writes are all of the session's from its first to its last.
  bool results(int64_t session, std::span<const std::pair<int64_t, WriteResult>> results,
               std::string& error);
  // An image file's content before the program replaced it.
  bool keep_file(int64_t session, const std::string& path, const std::string& content,
                 std::string& error);

  // Reading back.
  bool monitors(std::vector<JournalMonitorRecord>& out, std::string& error);
  // The monitor named by id, by one of its identities or by its serial number.
  std::optional<std::string> find_monitor(const std::string& name, std::string& error);
  bool sessions(const std::string& monitor, std::vector<JournalSessionRecord>& out,
                std::string& error);
  std::optional<JournalSessionRecord> session(int64_t id, std::string& error);
  bool files(const std::string& monitor, std::vector<JournalFileRecord>& out, std::string& error);
  // A kept state: the monitor's first-seen copy, a session's starting state.
  std::optional<MonitorState> first_seen(const std::string& monitor, std::string& error);
  std::optional<MonitorState> session_start(int64_t session, std::string& error);
  std::optional<std::string> file_content(int64_t file, std::string& error);

 private:
  // The statement on the store, opened first if it is not yet.
  bool run(std::string_view sql, std::span<const JournalValue> params,
           std::vector<JournalRow>* rows, std::string& error);
  bool ensure(std::string& error);
  // The one row the statement gives for key; nothing with "no MISSING in the
  // journal" when there is none.
  std::optional<JournalRow> row_of(const std::string& sql, const std::string& key,
                                   const std::string& missing, std::string& error);
  // The sessions a WHERE clause picks, with their writes.
  bool load_sessions(const std::string& where, std::span<const JournalValue> params,
                     std::vector<JournalSessionRecord>& out, std::string& error);

  std::string address_;
  std::string base_;
  std::unique_ptr<JournalStore> store_;
};

// Times as the journal keeps them: ISO 8601 in UTC, "2027-01-04T14:06:45Z".
std::string journal_now();
