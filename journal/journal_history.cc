// SPDX-License-Identifier: GPL-2.0-or-later
#include "journal/journal_history.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "link/eeprom_map.h"

namespace {

// Turns the journal's records into one string, plain text or indented JSON. The reading order is
// monitors, kept files, then sessions monitor by monitor; small formatters turn each record into a
// line or a JSON object and never touch the journal themselves. Both forms share the reading, and
// a failure there returns false before the caller's output is assigned. The texts below are picked
// by a WriteResult's numeric value, so their order must follow that enum's.
constexpr const char* RESULT_TEXT[] = {"result unknown", "ok", "given up", "not sent"};

// The digit count is a minimum: hex(0xa1, 3) gives "0a1", while hex(0x312, 2) still gives "312". A
// 32-bit value needs at most eight digits, so 16 bytes hold it at the widths used here.
std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

// "0a1  NON-VSR V.SIZE  a0 -> a5  (NON-VSR, ok)"
std::string write_line(const JournalWriteRecord& w) {
  std::string line = "  ";
  switch (w.kind) {
    case WriteKind::eeprom: {
      line += hex(w.address, 3);
      const std::string field = eeprom_field_name(w.address);
      // A byte without a field name shows its address alone, with no gap left for the name.
      if (!field.empty()) line += "  " + field;
      break;
    }
    case WriteKind::dac:
      line += "dac " + hex(w.address, 2);
      break;
    case WriteKind::status:
      line += "status " + std::to_string(w.address);
      break;
    case WriteKind::command:
      line += "command " + hex(w.address, 2);
      break;
  }
  // A write whose earlier value was not known shows "?" here. A DAC value above 0xff takes a third
  // digit, so this column is not of fixed width.
  line += "  " + (w.before ? hex(*w.before, 2) : std::string("?")) + " -> " + hex(w.after, 2);
  line += "  (" + (w.by.empty() ? std::string("") : w.by + ", ") +
          RESULT_TEXT[static_cast<int>(w.result)] + ")\n";
  return line;
}

nlohmann::json write_json(const JournalWriteRecord& w) {
  // "ok" has three states: null while the result is unknown, true when acknowledged, false
  // otherwise. "result" carries the text that tells the false cases apart, and "before" is null
  // when no earlier value was known.
  nlohmann::json j = {
      {"id", w.id},
      {"time", w.time},
      {"kind", write_kind_name(w.kind)},
      {"address", w.address},
      {"before", w.before ? nlohmann::json(*w.before) : nlohmann::json()},
      {"after", w.after},
      {"by", w.by},
      {"ok", w.result == WriteResult::unknown ? nlohmann::json()
                                              : nlohmann::json(w.result == WriteResult::ok)},
      {"result", RESULT_TEXT[static_cast<int>(w.result)]}};
  // The key exists for EEPROM writes only, so a reader of the JSON must expect it to be absent for
  // the other kinds.
  if (w.kind == WriteKind::eeprom) j["field"] = eeprom_field_name(w.address);
  return j;
}

nlohmann::json session_json(const JournalSessionRecord& s) {
  // Made an array explicitly: a default json value is null, and a session without writes should
  // give [] instead.
  nlohmann::json writes = nlohmann::json::array();
  for (const JournalWriteRecord& w : s.writes) writes.push_back(write_json(w));
  return {{"id", s.id},
          {"started", s.started},
          {"ended", s.ended ? nlohmann::json(*s.ended) : nlohmann::json()},
          {"operation", s.facts.operation},
          {"version", s.facts.version},
          {"link", s.facts.link},
          {"device", s.facts.device},
          {"user", s.facts.user},
          {"host", s.facts.host},
          {"simulated", s.facts.simulated},
          {"writes", writes}};
}

std::string session_head(const JournalSessionRecord& s) {
  std::string line = "session " + std::to_string(s.id) + ": " + s.started + " to " +
                     s.ended.value_or("(not ended)") + "  " + s.facts.operation;
  line += " on " + s.facts.link + (s.facts.device.empty() ? "" : " " + s.facts.device);
  line += " by " + s.facts.user + "@" + s.facts.host + ", fq36adj " + s.facts.version + "\n";
  return line;
}

// Adds a plain "s" unless n is 1: "0 writes", "1 write", "2 writes". Words with another plural do
// not fit.
std::string counted(int64_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string file_line(const JournalFileRecord& f) {
  std::string line = "kept file " + std::to_string(f.id) + ": " + f.path + ", replaced " + f.time;
  // Session 0 means the file was kept outside any session, so the phrase is left out; the JSON
  // form gives null for it.
  if (f.session) line += " in session " + std::to_string(f.session);
  return line + "\n";
}

}  // namespace

bool journal_history(Journal& journal, const std::string& monitor, bool json, std::string& out,
                     std::string& error) {
  std::vector<JournalMonitorRecord> monitors;
  if (!journal.monitors(monitors, error)) return false;
  std::string only;
  if (!monitor.empty()) {
    const auto found = journal.find_monitor(monitor, error);
    if (!found) return false;
    // From here on the journal's own id stands for whatever name the caller gave. A non-empty
    // value also selects the detailed text form below.
    only = *found;
    std::erase_if(monitors, [&](const JournalMonitorRecord& m) { return m.id != only; });
  }
  std::vector<JournalFileRecord> files;
  if (!journal.files(only, files, error)) return false;

  nlohmann::json all = nlohmann::json::array();
  std::string text;
  for (const JournalMonitorRecord& m : monitors) {
    std::vector<JournalSessionRecord> sessions;
    // The plain list of monitors needs only the counts already in each monitor's record, so
    // sessions are not loaded for it. JSON loads them for each monitor it lists.
    if ((json || !only.empty()) && !journal.sessions(m.id, sessions, error)) return false;
    const char* kind = m.simulated ? "simulated" : "real";
    if (json) {
      nlohmann::json list = nlohmann::json::array();
      for (const JournalSessionRecord& s : sessions) list.push_back(session_json(s));
      all.push_back({{"id", m.id},
                     {"chassis", m.chassis},
                     {"serial", m.serial},
                     {"simulated", m.simulated},
                     {"first_seen", m.first_seen},
                     {"last_seen", m.last_seen},
                     {"session_count", m.sessions},
                     {"write_count", m.writes},
                     {"sessions", list}});
    } else if (only.empty()) {
      text += m.id + "  " + kind + "  first seen " + m.first_seen + "  last seen " + m.last_seen +
              "  " + counted(m.sessions, "session") + "  " + counted(m.writes, "write") + "\n";
    } else {
      text += "monitor " + m.id + " (" + kind + ", chassis " + std::to_string(m.chassis) +
              "), first seen " + m.first_seen + "\n";
      for (const JournalSessionRecord& s : sessions) {
        text += session_head(s);
        for (const JournalWriteRecord& w : s.writes) text += write_line(w);
      }
    }
  }
  if (json) {
    nlohmann::json kept = nlohmann::json::array();
    for (const JournalFileRecord& f : files) {
      kept.push_back({{"id", f.id},
                      {"session", f.session ? nlohmann::json(f.session) : nlohmann::json()},
                      {"time", f.time},
                      {"path", f.path}});
    }
    out = nlohmann::json({{"monitors", all}, {"files", kept}}).dump(2) + "\n";
    return true;
  }
  // Kept files are still listed after this message, since a file can be kept before any monitor
  // was recorded.
  if (monitors.empty()) text = "the journal holds no monitor yet\n";
  for (const JournalFileRecord& f : files) text += file_line(f);
  out = text;
  return true;
}
