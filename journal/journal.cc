// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>

#include "files/state_folder.h"

namespace {

// Records monitors, sessions, writes and replaced files in an SQL store and reads them back into
// plain records. Store operations pass through ensure(), which opens the store and creates the
// tables on first use, so they share the one store_ it leaves behind. The rows refer to each
// other, which sets the order of calls: add_monitor() or monitor_of() gives the id that
// begin_session() needs, and the session number it returns goes into intent() or intents(). A
// write is stored as "unknown" first and updated by result() or results() afterwards, so an
// interrupted run still leaves its trace. Failures come back as false or nullopt with the reason
// in error.
constexpr uint16_t EDID_MANUFACTURER = 0x308;  // 3 letters of 5 bits, high byte first
constexpr uint16_t EDID_PRODUCT = 0x30A;       // 16 bits, low byte first
constexpr uint16_t EDID_SERIAL = 0x30C;        // 32 bits, low byte first

// Indexed by the value of WriteKind, so the order must match the enum. The names are stored in the
// writes table: after a rename, older rows would no longer be recognised and load_sessions() would
// read them as commands.
constexpr auto KIND_NAMES = std::to_array<const char*>({"dac", "status", "eeprom", "command"});
// Indexed by the value of WriteResult and stored in the writes table, under the same rule of
// order. A stored text that matches none of these reads back as unknown.
constexpr auto RESULT_NAMES = std::to_array<const char*>({"unknown", "ok", "given up", "not sent"});

// The schema, with the key type of the store in place of KEY.
constexpr auto SCHEMA = std::to_array<const char*>({
    "CREATE TABLE IF NOT EXISTS monitors (id TEXT PRIMARY KEY, chassis INTEGER NOT NULL, "
    "serial BIGINT NOT NULL, simulated INTEGER NOT NULL, first_seen TEXT NOT NULL, "
    "eeprom TEXT NOT NULL, status TEXT NOT NULL, dacs TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS identities (identity TEXT PRIMARY KEY, "
    "monitor TEXT NOT NULL REFERENCES monitors(id))",
    "CREATE TABLE IF NOT EXISTS sessions (id KEY, monitor TEXT NOT NULL REFERENCES monitors(id), "
    "started TEXT NOT NULL, ended TEXT, version TEXT, link TEXT, device TEXT, user_name TEXT, "
    "host TEXT, operation TEXT, simulated INTEGER NOT NULL, eeprom TEXT NOT NULL, "
    "status TEXT NOT NULL, dacs TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS writes (id KEY, session BIGINT NOT NULL REFERENCES sessions(id), "
    "time TEXT NOT NULL, kind TEXT NOT NULL, address INTEGER NOT NULL, value_before INTEGER, "
    "value_after INTEGER NOT NULL, origin TEXT, result TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS writes_of_session ON writes (session)",
    "CREATE TABLE IF NOT EXISTS files (id KEY, session BIGINT REFERENCES sessions(id), "
    "time TEXT NOT NULL, path TEXT NOT NULL, content TEXT NOT NULL)",
});

std::string number(int64_t n) { return std::to_string(n); }

// Two lowercase digits for each byte, high half first: the bytes 0x3A 0x05 become "3a05".
// bytes_of() is the reverse.
std::string hex_of(const uint8_t* bytes, size_t count) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += DIGITS[bytes[i] >> 4];
    text += DIGITS[bytes[i] & 15];
  }
  return text;
}

// Reads back what hex_of() wrote. The length must be exactly two digits for each byte, so a
// shortened or overlong copy is refused before anything is stored. A failure at a later digit pair
// leaves the earlier bytes filled in, so the caller must discard the buffer when this returns
// false.
bool bytes_of(const std::string& text, uint8_t* bytes, size_t count) {
  if (text.size() != 2 * count) return false;
  for (size_t i = 0; i < count; ++i) {
    unsigned value = 0;
    // The width of 2 stops each read after one byte's digits; without it the first read would run
    // on through the whole text.
    if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1) return false;
    bytes[i] = static_cast<uint8_t>(value);
  }
  return true;
}

// Each 16-bit value goes in high byte first, whatever the machine's byte order: 0x0123 becomes
// "0123". The 29 values make 116 digits, the length state_of() insists on.
std::string dacs_text(const std::array<uint16_t, JOURNAL_DAC_COUNT>& dacs) {
  std::array<uint8_t, 2 * JOURNAL_DAC_COUNT> bytes{};
  for (int i = 0; i < JOURNAL_DAC_COUNT; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(dacs[i] >> 8);
    bytes[2 * i + 1] = static_cast<uint8_t>(dacs[i]);
  }
  return hex_of(bytes.data(), bytes.size());
}

// Takes three neighbouring columns starting at first, in the order eeprom, status, dacs, so a
// SELECT that feeds it must name them in that order. A NULL, a wrong length or an unreadable digit
// in one of them rejects the whole state, so no half-filled copy is handed out.
std::optional<MonitorState> state_of(const JournalRow& row, size_t first) {
  MonitorState state;
  std::array<uint8_t, 2 * JOURNAL_DAC_COUNT> dacs{};
  if (!row[first] || !row[first + 1] || !row[first + 2] ||
      !bytes_of(*row[first], state.eeprom.data(), state.eeprom.size()) ||
      !bytes_of(*row[first + 1], state.status.data(), state.status.size()) ||
      !bytes_of(*row[first + 2], dacs.data(), dacs.size())) {
    return std::nullopt;
  }
  for (int i = 0; i < JOURNAL_DAC_COUNT; ++i) {
    // Joins the bytes as dacs_text() split them, high byte first: 0x01 and 0x23 give 0x0123.
    state.dacs[i] = static_cast<uint16_t>(dacs[2 * i] << 8 | dacs[2 * i + 1]);
  }
  return state;
}

// NULL reads as 0, which files() relies on for a file kept without a session. std::stoll throws on
// text that does not start with a number, so this is for integer columns only.
int64_t integer(const JournalValue& value) { return value ? std::stoll(*value) : 0; }
std::string text(const JournalValue& value) { return value.value_or(""); }

// The identity as the identities table keys it: chassis answer and key.
std::string identity_key(const MonitorIdentity& identity) {
  return std::to_string(identity.chassis) + "/" + identity.key;
}

}  // namespace

// Builds the key from the manufacturer letters, the product code as four hex digits and the serial
// number in decimal. The chassis answer is carried along but is not part of the key;
// identity_key() puts it in front for the identities table.
MonitorIdentity monitor_identity(const std::array<uint8_t, EEPROM_SIZE>& eeprom, uint16_t chassis) {
  // High byte first, unlike the product code and serial number below.
  const unsigned maker = eeprom[EDID_MANUFACTURER] << 8 | eeprom[EDID_MANUFACTURER + 1];
  std::string letters;
  for (int shift : {10, 5, 0}) {
    // The letters sit in bits 14-10, 9-5 and 4-0, with 1 standing for A. For 0x10AC the codes are
    // 4, 5 and 12, which give "DEL". Codes 0 and 27 to 31 name no letter and become '?', so the
    // key keeps its shape even with a blank EEPROM.
    const unsigned code = (maker >> shift) & 0x1F;
    letters += code >= 1 && code <= 26 ? static_cast<char>('A' + code - 1) : '?';
  }
  const unsigned product = eeprom[EDID_PRODUCT] | eeprom[EDID_PRODUCT + 1] << 8;
  uint32_t serial = 0;
  // Runs from the highest byte down because the lowest is stored first: 78 56 34 12 gives
  // 0x12345678.
  for (int i = 3; i >= 0; --i) serial = serial << 8 | eeprom[EDID_SERIAL + i];
  // The longest key is 3 letters, 4 hex digits, 10 decimal digits and 2 dashes, 19 characters, so
  // it is never cut short.
  char key[48];
  std::snprintf(key, sizeof key, "%s-%04X-%u", letters.c_str(), product, serial);
  return {key, serial, chassis};
}

const char* write_kind_name(WriteKind kind) { return KIND_NAMES[static_cast<size_t>(kind)]; }

// The reverse of write_kind_name(). The match is exact, including case, and nullopt leaves it to
// the caller to decide what an unknown name means.
std::optional<WriteKind> write_kind_named(std::string_view name) {
  for (size_t i = 0; i < KIND_NAMES.size(); ++i) {
    if (name == KIND_NAMES[i]) return static_cast<WriteKind>(i);
  }
  return std::nullopt;
}

// Opens at once instead of on first use, so the caller learns of a bad address here. No base
// folder is passed, so ensure() makes no missing folders on this path.
std::unique_ptr<Journal> Journal::open(const std::string& address, std::string& error) {
  auto journal = std::make_unique<Journal>(address);
  if (!journal->ensure(error)) return nullptr;
  return journal;
}

// Sets store_ only after both the opening and the schema have succeeded. After a failure it is
// still null, so the next use tries again from the start and reports its own reason.
bool Journal::ensure(std::string& error) {
  if (store_) return true;
  if (address_.empty()) {
    error = "no place for the journal: set HOME or XDG_STATE_HOME, or give --journal=FILE";
    return false;
  }
  if (!base_.empty()) {
    // Must come before the store is opened, since the journal's file may lie in a folder that does
    // not exist yet.
    if (const std::string why = make_folders_below(base_, address_); !why.empty()) {
      error = "the journal cannot be kept: " + why;
      return false;
    }
  }
  std::unique_ptr<JournalStore> store = journal_store_for(address_).open(address_, error);
  if (!store) {
    error = "the journal cannot be opened: " + error;
    return false;
  }
  std::vector<std::string> statements;
  // Each statement is copied into a string because its key type may have to be filled in.
  for (std::string statement : SCHEMA) {
    if (const size_t key = statement.find("id KEY"); key != std::string::npos) {
      // Skips "id " and replaces the three letters KEY with the store's own type for a numbered
      // key. Tables keyed by text say "id TEXT PRIMARY KEY" or name another column, so the search
      // passes them by.
      statement.replace(key + 3, 3, store->key_type());
    }
    statements.push_back(std::move(statement));
  }
  if (!store->create_schema(statements, error)) {
    error = "the journal cannot be opened: " + error;
    return false;
  }
  // From here on ensure() returns at once, and intents() and results() may use store_ directly.
  store_ = std::move(store);
  return true;
}

// Opens the journal if needed, then runs one statement. rows is null for statements whose rows
// nobody reads.
bool Journal::run(std::string_view sql, std::span<const JournalValue> params,
                  std::vector<JournalRow>* rows, std::string& error) {
  return ensure(error) && store_->run(sql, params, rows, error);
}

std::optional<std::string> Journal::monitor_of(const MonitorIdentity& identity,
                                               std::string& error) {
  std::vector<JournalRow> rows;
  const JournalValue params[] = {identity_key(identity)};
  if (!run("SELECT monitor FROM identities WHERE identity = ?", params, &rows, error)) {
    return std::nullopt;
  }
  // An empty error beside nullopt means that the journal does not know the identity; a text in it
  // means that the lookup failed. Callers need this to tell a new monitor from a broken journal.
  error.clear();
  if (rows.empty()) return std::nullopt;
  return text(rows[0][0]);
}

// Stores the state under the identity's key, then links the identity to it so that monitor_of()
// finds it next time. The monitor row has to go in first because identities refers to it. Both
// inserts pass over an existing row, so a repeated call changes nothing already kept and still
// returns the key.
std::optional<std::string> Journal::add_monitor(const MonitorIdentity& identity, bool simulated,
                                                const MonitorState& state, std::string& error) {
  // Two programs meeting the same new monitor at once: the first copy stays.
  const JournalValue params[] = {identity.key,
                                 number(identity.chassis),
                                 number(identity.serial),
                                 number(simulated),
                                 journal_now(),
                                 hex_of(state.eeprom.data(), state.eeprom.size()),
                                 hex_of(state.status.data(), state.status.size()),
                                 dacs_text(state.dacs)};
  if (!run("INSERT INTO monitors (id, chassis, serial, simulated, first_seen, eeprom, "
           "status, dacs) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING",
           params, nullptr, error) ||
      !add_identity(identity, identity.key, error)) {
    return std::nullopt;
  }
  return identity.key;
}

// An identity that is already listed keeps the monitor it has. The result is true in that case as
// well, so true does not prove that the identity now leads to this monitor.
bool Journal::add_identity(const MonitorIdentity& identity, const std::string& monitor,
                           std::string& error) {
  const JournalValue params[] = {identity_key(identity), monitor};
  return run(
      "INSERT INTO identities (identity, monitor) VALUES (?, ?) "
      "ON CONFLICT DO NOTHING",
      params, nullptr, error);
}

// Stores the starting state beside the facts, for session_start() to give back. The ended column
// is not set here and stays NULL until end_session(), which is how an unfinished session shows.
// The monitor must already have its row.
std::optional<int64_t> Journal::begin_session(const std::string& monitor, const SessionFacts& facts,
                                              const MonitorState& state, std::string& error) {
  const JournalValue params[] = {monitor,
                                 journal_now(),
                                 facts.version,
                                 facts.link,
                                 facts.device,
                                 facts.user,
                                 facts.host,
                                 facts.operation,
                                 number(facts.simulated),
                                 hex_of(state.eeprom.data(), state.eeprom.size()),
                                 hex_of(state.status.data(), state.status.size()),
                                 dacs_text(state.dacs)};
  std::vector<JournalRow> rows;
  if (!run("INSERT INTO sessions (monitor, started, version, link, device, user_name, "
           "host, operation, simulated, eeprom, status, dacs) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
           params, &rows, error)) {
    return std::nullopt;
  }
  // at() throws if the store reports success without a row, instead of reading past the end.
  return integer(rows.at(0).at(0));
}

bool Journal::end_session(int64_t session, std::string& error) {
  const JournalValue params[] = {journal_now(), number(session)};
  return run("UPDATE sessions SET ended = ? WHERE id = ?", params, nullptr, error);
}

// Call it before the write goes out, and pass the number it returns to result() afterwards. If the
// program stops in between, the row remains as "unknown" with its old value still on record.
std::optional<int64_t> Journal::intent(int64_t session, const WriteIntent& write,
                                       std::string& error) {
  const JournalValue params[] = {number(session),
                                 journal_now(),
                                 write_kind_name(write.kind),
                                 number(write.address),
                                 write.before ? JournalValue(number(*write.before)) : std::nullopt,
                                 number(write.after),
                                 write.by,
                                 RESULT_NAMES[static_cast<size_t>(WriteResult::unknown)]};
  std::vector<JournalRow> rows;
  if (!run("INSERT INTO writes (session, time, kind, address, value_before, value_after, "
           "origin, result) VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
           params, &rows, error)) {
    return std::nullopt;
  }
  return integer(rows.at(0).at(0));
}

bool Journal::result(int64_t write, WriteResult result, std::string& error) {
  const JournalValue params[] = {RESULT_NAMES[static_cast<size_t>(result)], number(write)};
  return run("UPDATE writes SET result = ? WHERE id = ?", params, nullptr, error);
}

namespace {

// A list's intents go in rows of this many to a statement: a load's 896 in
// a few statements, well inside either database's limit on parameters.
constexpr size_t ROWS_PER_INSERT = 128;
// Must equal the number of question marks in a row of intent_insert() and of values added for each
// write in intents(). A full statement takes 128 * 8 = 1024 parameters, and 896 writes take 7
// statements.
constexpr size_t INTENT_COLUMNS = 8;

// Repeats the placeholder group once for each write, with commas between: two rows give "(?, ...),
// (?, ...) RETURNING id". rows must be at least 1, which the loop in intents() ensures by stopping
// when no writes are left.
std::string intent_insert(size_t rows) {
  std::string sql =
      "INSERT INTO writes (session, time, kind, address, value_before, value_after, origin, "
      "result) VALUES ";
  for (size_t r = 0; r < rows; ++r)
    sql += r ? ", (?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
  return sql + " RETURNING id";
}

}  // namespace

// Stores the list in chunks inside one transaction, so that either the whole list is on record or
// none of it. ids[i] then belongs to writes[i], which the caller needs to report each result.
bool Journal::intents(int64_t session, std::span<const WriteIntent> writes,
                      std::vector<int64_t>& ids, std::string& error) {
  // The transaction is called on store_ directly, not through run(), so the store has to be opened
  // here.
  if (!ensure(error)) return false;
  ids.clear();
  const std::string session_text = number(session);
  // Taken once, so that the writes of one list share the same time.
  const std::string now = journal_now();
  const bool kept = store_->transaction(
      [&](std::string& failed) {
        for (size_t first = 0; first < writes.size(); first += ROWS_PER_INSERT) {
          // The last chunk is cut to what is left: 300 writes go as 128, 128 and 44.
          const std::span<const WriteIntent> chunk =
              writes.subspan(first, std::min(ROWS_PER_INSERT, writes.size() - first));
          std::vector<JournalValue> params;
          params.reserve(chunk.size() * INTENT_COLUMNS);
          for (const WriteIntent& write : chunk) {
            params.insert(params.end(),
                          {session_text, now, write_kind_name(write.kind), number(write.address),
                           write.before ? JournalValue(number(*write.before)) : std::nullopt,
                           number(write.after), write.by,
                           RESULT_NAMES[static_cast<size_t>(WriteResult::unknown)]});
          }
          std::vector<JournalRow> rows;
          if (!store_->run(intent_insert(chunk.size()), params, &rows, failed)) return false;
          // The rows come back in no promised order; their keys rise in the
          // order they were inserted.
          std::vector<int64_t> chunk_ids;
          for (const JournalRow& row : rows) chunk_ids.push_back(integer(row.at(0)));
          // Sorting within the chunk restores the order of the writes; appending chunk after chunk
          // then keeps it for the whole list.
          std::sort(chunk_ids.begin(), chunk_ids.end());
          ids.insert(ids.end(), chunk_ids.begin(), chunk_ids.end());
        }
        return true;
      },
      error);
  // Keys gathered before a failed chunk belong to rows that were not kept. A count that differs
  // from the list could pair keys with the wrong writes. Both cases empty ids, but the second
  // still returns true, so ids needs its own check.
  if (!kept || ids.size() != writes.size()) ids.clear();
  return kept;
}

// Marks the whole key range ok with one statement and then corrects the exceptions, so a long list
// that went well costs a single update. With 40 ok, 41 given up and 42 not sent, all three become
// ok first, then 41 and 42 are set to their own results. A write of the session that lies in the
// range but not in the list would be marked ok too.
bool Journal::results(int64_t session, std::span<const std::pair<int64_t, WriteResult>> list,
                      std::string& error) {
  if (list.empty()) return true;
  if (!ensure(error)) return false;
  // The list's writes are the session's between its first and last key: all
  // of them ok at once, then those that were not, one by one.
  int64_t low = list.front().first, high = list.front().first;
  for (const auto& [write, outcome] : list) {
    low = std::min(low, write);
    high = std::max(high, write);
  }
  // The transaction matters because the first update briefly calls failed writes ok; if a
  // correction fails, that must not stay behind.
  return store_->transaction(
      [&](std::string& failed) {
        const JournalValue all[] = {RESULT_NAMES[static_cast<size_t>(WriteResult::ok)],
                                    number(session), number(low), number(high)};
        // The session condition keeps out rows that another program's session inserted between the
        // first and last key.
        if (!store_->run("UPDATE writes SET result = ? WHERE session = ? AND id >= ? AND id <= ?",
                         all, nullptr, failed)) {
          return false;
        }
        for (const auto& [write, outcome] : list) {
          // result() runs on the same store_, already open, so its update belongs to this
          // transaction.
          if (outcome != WriteResult::ok && !result(write, outcome, failed)) return false;
        }
        return true;
      },
      error);
}

bool Journal::keep_file(int64_t session, const std::string& path, const std::string& content,
                        std::string& error) {
  // Session 0 means that no session was under way and is stored as NULL, since a 0 would refer to
  // a session row that does not exist.
  const JournalValue params[] = {session ? JournalValue(number(session)) : std::nullopt,
                                 journal_now(), path, content};
  return run("INSERT INTO files (session, time, path, content) VALUES (?, ?, ?, ?)", params,
             nullptr, error);
}

// Adds to out without clearing it, oldest monitor first. The session and write counts are worked
// out by the query, and a monitor without sessions is still listed, with zeros.
bool Journal::monitors(std::vector<JournalMonitorRecord>& out, std::string& error) {
  std::vector<JournalRow> rows;
  if (!run("SELECT m.id, m.chassis, m.serial, m.simulated, m.first_seen, "
           "(SELECT MAX(COALESCE(s.ended, s.started)) FROM sessions s WHERE s.monitor = m.id), "
           "(SELECT COUNT(*) FROM sessions s WHERE s.monitor = m.id), "
           "(SELECT COUNT(*) FROM writes w JOIN sessions s ON w.session = s.id "
           "WHERE s.monitor = m.id) FROM monitors m ORDER BY m.first_seen, m.id",
           {}, &rows, error)) {
    return false;
  }
  for (const JournalRow& row : rows) {
    JournalMonitorRecord record;
    record.id = text(row[0]);
    record.chassis = static_cast<uint16_t>(integer(row[1]));
    record.serial = static_cast<uint32_t>(integer(row[2]));
    record.simulated = integer(row[3]) != 0;
    record.first_seen = text(row[4]);
    // MAX over no sessions is NULL, so a monitor that never had one was last seen when it was
    // first seen.
    record.last_seen = row[5] ? *row[5] : record.first_seen;
    record.sessions = integer(row[6]);
    record.writes = integer(row[7]);
    out.push_back(std::move(record));
  }
  return true;
}

std::optional<std::string> Journal::find_monitor(const std::string& name, std::string& error) {
  std::vector<JournalRow> rows;
  // Its id, any identity it had, or the serial number of any of them.
  const JournalValue params[] = {name, name, name};
  // An identity reads like "5/FQX-0036-12345678": the pattern with the slash matches the whole key
  // whatever the chassis, the one with the dash matches the serial number at the end. UNION drops
  // duplicates, so a monitor found in several ways still counts as one.
  if (!run("SELECT id FROM monitors WHERE id = ? UNION "
           "SELECT monitor FROM identities WHERE identity LIKE '%/' || ? "
           "OR identity LIKE '%-' || ?",
           params, &rows, error)) {
    return std::nullopt;
  }
  // Only a single match is accepted. Two monitors can share a serial number, and picking one of
  // them could lead to the wrong monitor's records.
  if (rows.size() != 1) {
    error = rows.empty() ? "no monitor " + name + " in the journal"
                         : "more than one monitor answers to " + name + ": name it by its id";
    return std::nullopt;
  }
  return text(rows[0][0]);
}

namespace {

// session_of() reads these columns by position, so a change of order here must be made there too.
// The trailing space separates the WHERE clause that load_sessions() appends.
constexpr const char* SESSION_COLUMNS =
    "SELECT id, monitor, started, ended, version, link, device, user_name, host, operation, "
    "simulated FROM sessions ";

JournalSessionRecord session_of(const JournalRow& row) {
  JournalSessionRecord s;
  s.id = integer(row[0]);
  s.monitor = text(row[1]);
  s.started = text(row[2]);
  s.ended = row[3];
  // Filled by position in the order of the fields of SessionFacts; six of them are strings, so a
  // swap would compile without complaint.
  s.facts = {text(row[4]), text(row[5]), text(row[6]),         text(row[7]),
             text(row[8]), text(row[9]), integer(row[10]) != 0};
  return s;
}

}  // namespace

// A monitor without sessions, or one the journal does not know, gives true and adds nothing to
// out.
bool Journal::sessions(const std::string& monitor, std::vector<JournalSessionRecord>& out,
                       std::string& error) {
  const JournalValue params[] = {monitor};
  return load_sessions("WHERE monitor = ?", params, out, error);
}

std::optional<JournalSessionRecord> Journal::session(int64_t id, std::string& error) {
  const JournalValue params[] = {number(id)};
  std::vector<JournalSessionRecord> found;
  if (!load_sessions("WHERE id = ?", params, found, error)) return std::nullopt;
  if (found.empty()) {
    error = "no session " + number(id) + " in the journal";
    return std::nullopt;
  }
  return std::move(found.front());
}

// Reads the sessions, then their writes in a second query, and attaches each write to its session.
// The clause is used in both queries with the same params, so it may name only columns of
// sessions. It becomes part of the SQL text, so values belong in params.
bool Journal::load_sessions(const std::string& where, std::span<const JournalValue> params,
                            std::vector<JournalSessionRecord>& out, std::string& error) {
  std::vector<JournalRow> rows;
  if (!run(std::string(SESSION_COLUMNS) + where + " ORDER BY id", params, &rows, error)) {
    return false;
  }
  const size_t first = out.size();
  // Maps a session's number to its position in out. Positions stay valid while out grows, where
  // pointers would not.
  std::map<int64_t, size_t> index;
  for (const JournalRow& row : rows) {
    index[integer(row[0])] = out.size();
    out.push_back(session_of(row));
  }
  std::vector<JournalRow> writes;
  if (!run("SELECT id, session, time, kind, address, value_before, value_after, origin, result "
           "FROM writes WHERE session IN (SELECT id FROM sessions " +
               where + ") ORDER BY id",
           params, &writes, error)) {
    // Takes back the sessions just added, so that a failure leaves out as the caller passed it and
    // no session appears without its writes.
    out.resize(first);
    return false;
  }
  for (const JournalRow& row : writes) {
    JournalWriteRecord w;
    w.id = integer(row[0]);
    w.time = text(row[2]);
    w.kind = write_kind_named(text(row[3])).value_or(WriteKind::command);
    w.address = static_cast<uint16_t>(integer(row[4]));
    // Left unset for NULL, so that an unknown old value is not mistaken for 0.
    if (row[5]) w.before = static_cast<uint16_t>(integer(row[5]));
    w.after = static_cast<uint16_t>(integer(row[6]));
    w.by = text(row[7]);
    const std::string result = text(row[8]);
    for (size_t i = 0; i < RESULT_NAMES.size(); ++i) {
      if (result == RESULT_NAMES[i]) w.result = static_cast<WriteResult>(i);
    }
    const auto session = index.find(integer(row[1]));
    // The sessions were read by an earlier query, so a write may belong to one that began since;
    // it is passed over.
    if (session != index.end()) out[session->second].writes.push_back(std::move(w));
  }
  return true;
}

// An empty monitor lists the files of the whole journal, including those kept without a session,
// which show session 0. With a monitor given, the join leaves those out. The content is not loaded
// here; file_content() fetches it for one file.
bool Journal::files(const std::string& monitor, std::vector<JournalFileRecord>& out,
                    std::string& error) {
  std::vector<JournalRow> rows;
  const JournalValue params[] = {monitor};
  const char* all = "SELECT id, session, time, path FROM files ORDER BY id";
  const char* of_monitor =
      "SELECT f.id, f.session, f.time, f.path FROM files f JOIN sessions s ON f.session = s.id "
      "WHERE s.monitor = ? ORDER BY f.id";
  if (!run(monitor.empty() ? all : of_monitor,
           monitor.empty() ? std::span<const JournalValue>() : params, &rows, error)) {
    return false;
  }
  for (const JournalRow& row : rows) {
    out.push_back({integer(row[0]), integer(row[1]), text(row[2]), text(row[3])});
  }
  return true;
}

// Passes on the first row and turns an empty answer into an error. Unlike monitor_of(), the
// callers here treat a missing row as a failure.
std::optional<JournalRow> Journal::row_of(const std::string& sql, const std::string& key,
                                          const std::string& missing, std::string& error) {
  std::vector<JournalRow> rows;
  const JournalValue params[] = {key};
  if (!run(sql, params, &rows, error)) return std::nullopt;
  if (rows.empty()) {
    error = "no " + missing + " in the journal";
    return std::nullopt;
  }
  return std::move(rows.front());
}

// An error is set both when the monitor is missing and when its stored copy cannot be read back,
// with a different text for each.
std::optional<MonitorState> Journal::first_seen(const std::string& monitor, std::string& error) {
  const auto row = row_of("SELECT eeprom, status, dacs FROM monitors WHERE id = ?", monitor,
                          "monitor " + monitor, error);
  if (!row) return std::nullopt;
  auto state = state_of(*row, 0);
  if (!state) error = "the journal's first-seen copy of " + monitor + " is damaged";
  return state;
}

std::optional<MonitorState> Journal::session_start(int64_t session, std::string& error) {
  const auto row = row_of("SELECT eeprom, status, dacs FROM sessions WHERE id = ?", number(session),
                          "session " + number(session), error);
  if (!row) return std::nullopt;
  auto state = state_of(*row, 0);
  if (!state) error = "the journal's copy of session " + number(session) + " is damaged";
  return state;
}

std::optional<std::string> Journal::file_content(int64_t file, std::string& error) {
  const auto row = row_of("SELECT content FROM files WHERE id = ?", number(file),
                          "kept file " + number(file), error);
  if (!row) return std::nullopt;
  return text(row->at(0));
}

// Whole seconds in UTC, always 20 characters for a four-digit year, so comparing the texts
// compares the times. monitors() depends on that for its sorting and its MAX.
std::string journal_now() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
