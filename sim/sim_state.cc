// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_state.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "files/file_replacement.h"
#include "files/text_files.h"

using nlohmann::json;

// ---------------------------------------------------------------------------
// Parsing

namespace {

// At most this many bytes of a key or a text from the file go into a
// message: a 10 MB key must not make a 10 MB line.
constexpr size_t EXCERPT_MAX = 32;

// Quoted and escaped so that a message stays on one line; a longer text is
// cut, and says how long it was.
std::string excerpt(std::string_view text) {
  // A text of exactly 32 bytes is still shown whole; from 33 on it is cut.
  const bool cut = text.size() > EXCERPT_MAX;
  // The cut counts bytes, so it can split a UTF-8 character. With the replace handler the broken
  // tail becomes a replacement character; the default handler would throw from here, while a
  // message is being built.
  std::string quoted = json(std::string(text.substr(0, cut ? EXCERPT_MAX : text.size())))
                           .dump(-1, ' ', false, json::error_handler_t::replace);
  if (cut) {
    // The last character is the closing quote, so the dots land inside the quotes: a key of 40
    // letters gives its first 32, then ...", then (40 bytes).
    quoted.insert(quoted.size() - 1, "...");
    quoted += " (" + std::to_string(text.size()) + " bytes)";
  }
  return quoted;
}

// The parser's message with what it last read as an excerpt.
std::string parse_message(std::string what) {
  // Drop the library's "[json.exception.parse_error.101] " tag.
  if (size_t end = what.find("] "); !what.empty() && what[0] == '[' && end != std::string::npos) {
    what.erase(0, end + 2);
  }
  // The text read is quoted at the end, or before what was expected:
  // "...; last read: '...'", "...; last read: '...'; expected string
  // literal", "number overflow parsing '...'".
  for (const std::string_view mark : {"last read: '", "parsing '"}) {
    // The marks are tried in order, and the first one whose quoted text also has a recognizable
    // end decides the result.
    const size_t at = what.find(mark);
    if (at == std::string::npos) continue;
    // Each mark ends with the opening quote, so this is the index of that quote, not of the text
    // after it.
    const size_t from = at + mark.size() - 1;
    // Searched from the back, since the text read comes from the file and may itself contain these
    // characters.
    size_t end = what.rfind("'; expected ");
    // Without an "expected" tail, the closing quote has to be the message's last character. An end
    // of 0 means none was found, and the check below then moves on to the next mark.
    if (end == std::string::npos || end <= from) end = what.back() == '\'' ? what.size() - 1 : 0;
    if (end <= from) continue;
    // Both single quotes are left out here and in the line below, because excerpt() adds double
    // quotes of its own.
    const std::string token = what.substr(from + 1, end - from - 1);
    return what.substr(0, from) + excerpt(token) + what.substr(end + 1);
  }
  // No quoted text was recognized: a message over 128 bytes is then cut as a whole, so its length
  // stays bounded in this case too.
  return what.size() > 4 * EXCERPT_MAX ? excerpt(what) : what;
}

// Collects the first error; every check names the key it looked at.
class Checker {
 public:
  std::string error;

  // Returns false so that a check can end with "return fail(...)". A later failure does not
  // replace the message already held.
  bool fail(const std::string& key, const std::string& what) {
    if (error.empty()) error = key + ": " + what;
    return false;
  }

  static std::string too_long(size_t most) {
    return "expected at most " + std::to_string(most) + " entries";
  }

  // A key as typed.
  static std::string quoted(const std::string& name) { return excerpt(name); }

  // Lists, objects and strings are described by type alone, so the size of what the file holds
  // never reaches the message.
  static std::string got(const json& v) {
    if (v.is_number()) return v.dump();
    if (v.is_array()) return "a list";
    if (v.is_object()) return "an object";
    if (v.is_boolean()) return v.dump();
    return std::string("a ") + v.type_name();  // a string, a null
  }

  // On a value above max, out has already been written when this returns false; number() therefore
  // passes a local and copies it after success.
  bool whole(const json& v, const std::string& key, uint64_t max, uint64_t& out) {
    const std::string want = "expected a whole number from 0 to " + std::to_string(max);
    if (v.is_number_unsigned()) {
      out = v.get<uint64_t>();
      if (out > max) return fail(key, want + ", got " + v.dump());
      return true;
    }
    // The parser stores a number without a minus sign as unsigned, so an integer that gets this
    // far was written with one. Forms such as 12.0 or 1e3, and integers too large for 64 bits, are
    // floating point and fall to the last line.
    if (v.is_number_integer()) return fail(key, want + ", got " + v.dump() + " (negative)");
    return fail(key, want + ", got " + got(v));
  }

  // The range check runs on 64 bits before the value is narrowed: 65536 for a uint16_t is refused,
  // not wrapped to 0. A caller giving its own max must keep it within T, or the cast would drop
  // bits.
  template <typename T>
  bool number(const json& v, const std::string& key, T& out,
              uint64_t max = std::numeric_limits<T>::max()) {
    uint64_t n = 0;
    if (!whole(v, key, max, n)) return false;
    out = static_cast<T>(n);
    return true;
  }

  // A number or a non-empty list of numbers.
  bool counts(const json& v, const std::string& key, std::vector<uint16_t>& out) {
    std::vector<uint16_t> list;
    if (v.is_array()) {
      // Reads go through the list and then repeat its last entry, so an empty list would have
      // nothing to give.
      if (v.empty()) return fail(key, "expected a number or a non-empty list of numbers");
      if (v.size() > SIM_LIST_MAX) return fail(key, too_long(SIM_LIST_MAX));
      for (size_t i = 0; i < v.size(); ++i) {
        uint16_t n = 0;
        if (!number(v[i], key + "[" + std::to_string(i) + "]", n)) return false;
        list.push_back(n);
      }
    } else {
      uint16_t n = 0;
      // Tested here so that the message offers both accepted forms. A number of the wrong kind,
      // such as -1 or 1.5, goes on to number() for the message about the range.
      if (!v.is_number()) {
        return fail(key, "expected a number or a non-empty list of numbers, got " + got(v));
      }
      if (!number(v, key, n)) return false;
      list.push_back(n);
    }
    // Assigned after all entries have passed, so a bad entry leaves the old list in place.
    out = std::move(list);
    return true;
  }

  // Entries go straight into out, so a failure at entry 3 leaves 0 to 2 changed. sim_state_parse()
  // allows for this by parsing into a copy that it drops on failure.
  template <typename T, size_t N>
  bool fixed_list(const json& v, const std::string& key, std::array<T, N>& out, uint64_t max) {
    if (!v.is_array() || v.size() != N) {
      return fail(key, "expected a list of " + std::to_string(N) + " numbers, got " +
                           (v.is_array() ? "a list of " + std::to_string(v.size()) : got(v)));
    }
    for (size_t i = 0; i < N; ++i) {
      if (!number(v[i], key + "[" + std::to_string(i) + "]", out[i], max)) return false;
    }
    return true;
  }

  bool object(const json& v, const std::string& key) {
    return v.is_object() || fail(key, "expected an object, got " + got(v));
  }
};

// The names of a table's rows, for "known: ..." in a message.
template <typename Table>
std::string known_names(const Table& table) {
  std::string list;
  for (const auto& row : table) list += (list.empty() ? "" : ", ") + std::string(row.name);
  return list;
}

// Finds a key's row by name; nullptr for an unknown key.
template <typename Table>
const auto* row_named(const Table& table, const std::string& name) {
  for (const auto& row : table) {
    // The std::string on the left makes this a comparison of text, not of pointers.
    if (name == row.name) return &row;
  }
  // The cast gives this return the same pointer type as the one above; a bare nullptr would not
  // let the return type be deduced.
  return static_cast<decltype(&table[0])>(nullptr);
}

// The keys of one fail_on rule, and of the faults object.
struct RuleKey {
  const char* name;
  // A plain function pointer, which the lambdas in the table convert to because they capture
  // nothing. That also lets the table be constexpr.
  bool (*parse)(Checker&, const json&, const std::string& key, SimFailOn&);
};
// The table serves both the lookup and the "known: ..." list, so a row added here is accepted and
// named in messages at once.
constexpr RuleKey RULE_KEYS[] = {
    {"command", [](Checker& c, const json& v, const std::string& key,
                   SimFailOn& r) { return c.number(v, key, r.command); }},
    {"parameter",
     [](Checker& c, const json& v, const std::string& key, SimFailOn& r) {
       // The monitor sees only the parameter's low byte.
       uint16_t p = 0;
       if (!c.number(v, key, p, 0xFF)) return false;
       r.parameter = p;
       return true;
     }},
    {"count", [](Checker& c, const json& v, const std::string& key,
                 SimFailOn& r) { return c.number(v, key, r.count); }},
};

bool parse_fail_on(Checker& c, const json& v, std::vector<SimFailOn>& out) {
  const std::string key = "faults.fail_on";
  if (!v.is_array()) return c.fail(key, "expected a list of objects, got " + Checker::got(v));
  if (v.size() > SIM_LIST_MAX) return c.fail(key, Checker::too_long(SIM_LIST_MAX));
  std::vector<SimFailOn> rules;
  for (size_t i = 0; i < v.size(); ++i) {
    // The path grows with the depth: a bad count in the third rule is reported as
    // "faults.fail_on[2].count: ...".
    const std::string at = key + "[" + std::to_string(i) + "]";
    if (!c.object(v[i], at)) return false;
    // A fresh rule for each entry, so nothing carries over from the one before: without
    // "parameter" it matches any, and without "count" the count is 0.
    SimFailOn rule;
    for (const auto& [name, value] : v[i].items()) {
      const RuleKey* row = row_named(RULE_KEYS, name);
      if (!row) {
        return c.fail(at, "unknown key " + Checker::quoted(name) +
                              " (known: " + known_names(RULE_KEYS) + ")");
      }
      if (!row->parse(c, value, at + "." + name, rule)) return false;
    }
    // Without this check a forgotten "command" would quietly become a rule for command 0, the
    // field's default.
    if (!v[i].contains("command")) return c.fail(at, "needs a \"command\"");
    rules.push_back(rule);
  }
  // The rules replace those already in the state; they are not added to them.
  out = std::move(rules);
  return true;
}

struct FaultKey {
  const char* name;
  bool (*parse)(Checker&, const json&, const std::string& key, SimFaults&);
};
constexpr FaultKey FAULT_KEYS[] = {
    {"unresponsive",
     [](Checker& c, const json& v, const std::string& key, SimFaults& f) {
       // The numbers 0 and 1 are not taken for false and true.
       if (!v.is_boolean()) return c.fail(key, "expected true or false, got " + Checker::got(v));
       f.unresponsive = v.get<bool>();
       return true;
     }},
    {"fail_exchanges", [](Checker& c, const json& v, const std::string& key,
                          SimFaults& f) { return c.number(v, key, f.fail_exchanges); }},
    {"bit_error_rate",
     [](Checker& c, const json& v, const std::string& key, SimFaults& f) {
       // The type is tested first because get<double>() throws on a value that is not a number.
       // The whole numbers 0 and 1 pass as well as 0.5.
       if (!v.is_number() || v.get<double>() < 0.0 || v.get<double>() > 1.0) {
         return c.fail(key, "expected a probability from 0 to 1, got " + Checker::got(v));
       }
       f.bit_error_rate = v.get<double>();
       return true;
     }},
    {"seed", [](Checker& c, const json& v, const std::string& key,
                SimFaults& f) { return c.number(v, key, f.seed); }},
    {"after", [](Checker& c, const json& v, const std::string& key,
                 SimFaults& f) { return c.number(v, key, f.after); }},
    {"unresponsive_for", [](Checker& c, const json& v, const std::string& key,
                            SimFaults& f) { return c.number(v, key, f.unresponsive_for); }},
    {"fail_on", [](Checker& c, const json& v, const std::string&,
                   SimFaults& f) { return parse_fail_on(c, v, f.fail_on); }},
};

// Changes just the faults that are named; the others keep the values they had in f. A failure can
// leave f partly changed, which is harmless to the caller's state because f belongs to the copy
// made in sim_state_parse().
bool parse_faults(Checker& c, const json& v, SimFaults& f) {
  if (!c.object(v, "faults")) return false;
  for (const auto& [name, value] : v.items()) {
    const FaultKey* row = row_named(FAULT_KEYS, name);
    if (!row) {
      return c.fail("faults", "unknown key " + Checker::quoted(name) +
                                  " (known: " + known_names(FAULT_KEYS) + ")");
    }
    if (!row->parse(c, value, "faults." + name, f)) return false;
  }
  return true;
}

using KeyParser = bool (*)(Checker&, const json&, SimState&);

struct StateKey {
  const char* name;
  // Unlike the tables above, no key path is passed: these keys are at the top level, and each row
  // repeats its own name for messages. Renaming a key means changing both.
  KeyParser parse;
};

constexpr StateKey STATE_KEYS[] = {
    {"chassis_id", [](Checker& c, const json& v,
                      SimState& s) { return c.number(v, "chassis_id", s.chassis_id); }},
    {"id_word",
     [](Checker& c, const json& v, SimState& s) { return c.number(v, "id_word", s.id_word); }},
    {"power_state", [](Checker& c, const json& v,
                       SimState& s) { return c.number(v, "power_state", s.power_state); }},
    {"timing_number", [](Checker& c, const json& v,
                         SimState& s) { return c.counts(v, "timing_number", s.timing_number); }},
    {"fh_count",
     [](Checker& c, const json& v, SimState& s) { return c.counts(v, "fh_count", s.fh_count); }},
    {"fv_count",
     [](Checker& c, const json& v, SimState& s) { return c.counts(v, "fv_count", s.fv_count); }},
    {"sync_status", [](Checker& c, const json& v,
                       SimState& s) { return c.number(v, "sync_status", s.sync_status); }},
    {"status", [](Checker& c, const json& v,
                  SimState& s) { return c.fixed_list(v, "status", s.status, 0xFF); }},
    {"dacs",
     [](Checker& c, const json& v, SimState& s) {
       if (!c.fixed_list(v, "dacs", s.dacs, 0xFFFF)) return false;
       // A value that fits 16 bits but not its DAC is masked, not refused, as the monitor does on
       // a write: 2047 for H.SIZE (10 bits) becomes 1023, and 0x1A for OSD CONTRAST (4 bits)
       // becomes 0x0A.
       for (int d = 0; d < SIM_DAC_COUNT; ++d) s.dacs[d] = sim_dac_reduce(d, s.dacs[d]);
       return true;
     }},
    {"eeprom", [](Checker& c, const json& v,
                  SimState& s) { return c.fixed_list(v, "eeprom", s.eeprom, 0xFF); }},
    {"faults", [](Checker& c, const json& v, SimState& s) { return parse_faults(c, v, s.faults); }},
    {"connected_to",
     [](Checker& c, const json& v, SimState& s) {
       if (v.is_string()) {
         const std::string port = v.get<std::string>();
         // The match is exact, including case. An empty string is refused too: a file says "any
         // port" by leaving the key out.
         if (port == "com1" || port == "com2" || port == "pc98") {
           s.connected_to = port;
           return true;
         }
       }
       return c.fail("connected_to",
                     "expected \"com1\", \"com2\" or \"pc98\", got " +
                         (v.is_string() ? excerpt(v.get<std::string>()) : Checker::got(v)));
     }},
    {"key_presses",
     [](Checker& c, const json& v, SimState& s) {
       if (!v.is_array()) return c.fail("key_presses", "expected a list, got " + Checker::got(v));
       std::vector<uint16_t> keys;
       // The record is bounded: only the latest presses are kept.
       const size_t first = v.size() > SIM_KEY_PRESSES_KEPT ? v.size() - SIM_KEY_PRESSES_KEPT : 0;
       // Starts at the first press kept but counts as the file does, so a message names the true
       // position. Of 65540 presses, entries 0 to 3 are skipped without being checked.
       for (size_t i = first; i < v.size(); ++i) {
         uint16_t k = 0;
         if (!c.number(v[i], "key_presses[" + std::to_string(i) + "]", k, 0xFF)) return false;
         keys.push_back(k);
       }
       s.key_presses = std::move(keys);
       return true;
     }},
};

}  // namespace

bool sim_state_parse(const std::string& text, SimState& state, std::string& error) {
  json doc;
  // A key given twice would leave one of the two values unused, silently:
  // the keys of each object are noted as they come.
  std::vector<std::vector<std::string>> keys_seen;
  std::string twice;
  // Duplicates have to be caught during parsing, since the finished document holds one value per
  // key. The stack has one list of names for each object still open, so "seed" inside "faults"
  // does not clash with a "seed" elsewhere.
  const json::parser_callback_t note_keys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) keys_seen.emplace_back();
    if (event == json::parse_event_t::object_end && !keys_seen.empty()) keys_seen.pop_back();
    if (event == json::parse_event_t::key && !keys_seen.empty()) {
      const std::string& key = parsed.get_ref<const std::string&>();
      std::vector<std::string>& seen = keys_seen.back();
      // The first repeated key is remembered and parsing goes on, so a syntax error further down
      // is reported in preference to it.
      if (twice.empty() && std::find(seen.begin(), seen.end(), key) != seen.end()) twice = key;
      seen.push_back(key);
    }
    // Returning false would make the parser discard the value.
    return true;
  };
  try {
    doc = json::parse(text, note_keys);
  } catch (const json::exception& e) {
    // A syntax error or a number too large for a double.
    error = "not valid JSON: " + parse_message(e.what());
    return false;
  }
  if (!twice.empty()) {
    error = "key " + Checker::quoted(twice) + " is given twice";
    return false;
  }
  if (!doc.is_object()) {
    error = "expected a JSON object of state keys, got " + Checker::got(doc);
    return false;
  }
  // All keys are applied to a copy, so any failure leaves the caller's state as it was. Keys
  // absent from the file keep the values the caller passed in.
  SimState parsed = state;
  Checker checker;
  // The library keeps an object's keys sorted, so with several bad keys the message is about the
  // first by name, not the first in the file.
  for (const auto& [name, value] : doc.items()) {
    const StateKey* key = row_named(STATE_KEYS, name);
    if (!key) {
      error = "unknown key " + Checker::quoted(name) + " (known: " + known_names(STATE_KEYS) + ")";
      return false;
    }
    if (!key->parse(checker, value, parsed)) {
      error = checker.error;
      return false;
    }
  }
  state = std::move(parsed);
  return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// With per_line 0 the list stays on one line. With 16, the EEPROM's 896 bytes take 56 lines,
// indented two spaces deeper than indent.
template <typename Container>
std::string number_list(const Container& values, size_t per_line, const char* indent) {
  std::ostringstream out;
  out << '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out << ',';
    // Compact: a long list (the key presses) takes no more room than it
    // must, so that what is written is always read again.
    if (per_line && i % per_line == 0) out << '\n' << indent << "  ";
    // Without the cast, the uint8_t entries of status and eeprom would be streamed as characters.
    out << static_cast<unsigned>(values[i]);
  }
  if (per_line && !values.empty()) out << '\n' << indent;
  out << ']';
  return out.str();
}

// A one-entry list is written as its number, the way it would be typed.
std::string counts(const std::vector<uint16_t>& list) {
  // Both forms are read back to the same list by Checker::counts().
  if (list.size() == 1) return std::to_string(list[0]);
  return number_list(list, 0, "");
}

}  // namespace

std::string sim_state_serialize(const SimState& s) {
  std::ostringstream out;
  out << "{\n";
  out << "  \"chassis_id\": " << s.chassis_id << ",\n";
  out << "  \"id_word\": " << s.id_word << ",\n";
  out << "  \"power_state\": " << s.power_state << ",\n";
  out << "  \"timing_number\": " << counts(s.timing_number) << ",\n";
  out << "  \"fh_count\": " << counts(s.fh_count) << ",\n";
  out << "  \"fv_count\": " << counts(s.fv_count) << ",\n";
  out << "  \"sync_status\": " << s.sync_status << ",\n";
  out << "  \"status\": " << number_list(s.status, 0, "") << ",\n";
  out << "  \"dacs\": " << number_list(s.dacs, 0, "") << ",\n";
  out << "  \"eeprom\": " << number_list(s.eeprom, 16, "  ") << ",\n";
  const SimFaults& f = s.faults;
  out << "  \"faults\": {\n";
  out << "    \"unresponsive\": " << (f.unresponsive ? "true" : "false") << ",\n";
  out << "    \"fail_exchanges\": " << f.fail_exchanges << ",\n";
  // The library writes enough digits to read back the same double; the stream's default of six
  // would turn 0.1234567 into 0.123457.
  out << "    \"bit_error_rate\": " << json(f.bit_error_rate).dump() << ",\n";
  out << "    \"seed\": " << f.seed << ",\n";
  out << "    \"after\": " << f.after << ",\n";
  out << "    \"unresponsive_for\": " << f.unresponsive_for << ",\n";
  out << "    \"fail_on\": [";
  for (size_t i = 0; i < f.fail_on.size(); ++i) {
    const SimFailOn& rule = f.fail_on[i];
    out << (i ? "," : "") << "\n      {\"command\": " << rule.command;
    // Masked to the range the parser accepts: 0x150 is written as 80 (0x50). An absent parameter
    // is left out, which reads back as "any".
    if (rule.parameter) out << ", \"parameter\": " << (*rule.parameter & 0xFF);
    out << ", \"count\": " << rule.count << "}";
  }
  out << (f.fail_on.empty() ? "]\n" : "\n    ]\n");
  out << "  },\n";
  // An empty name is left out because the parser would refuse it.
  if (!s.connected_to.empty())
    out << "  \"connected_to\": " << json(s.connected_to).dump() << ",\n";
  // The last key, and the one without a trailing comma. The optional "connected_to" could not
  // stand here, as leaving it out would put a comma before the closing brace.
  out << "  \"key_presses\": " << number_list(s.key_presses, 0, "") << "\n";
  out << "}\n";
  return out.str();
}

// ---------------------------------------------------------------------------
// Files

namespace {

// "cannot read F: why" as "cannot read state file F: why".
std::string of_state_file(std::string error) {
  // Finds the second space, the one after "cannot read". With no space at all, npos + 1 wraps to
  // 0, the search fails again, and the message is returned unchanged.
  const size_t verb_end = error.find(' ', error.find(' ') + 1);
  if (verb_end != std::string::npos) error.insert(verb_end + 1, "state file ");
  return error;
}

}  // namespace

bool sim_state_load(const std::string& path, SimState& state, std::string& error) {
  std::string text;
  switch (regular_file_read(path, SIM_STATE_FILE_LIMIT, text, error)) {
    case FileRead::missing:
      return true;  // a first run starts from the factory default
    case FileRead::refused:
      error = of_state_file(error);
      return false;
    case FileRead::read:
      break;
  }
  // Kept apart from error so that the path can be put in front: "state file F: chassis_id:
  // expected ...".
  std::string why;
  if (!sim_state_parse(text, state, why)) {
    error = "state file " + path + ": " + why;
    return false;
  }
  return true;
}

std::string sim_state_save_refusal(const std::string& path) {
  const std::string refusal = file_write_refusal(path);
  // An empty refusal means the path may be saved, so it must be passed on empty.
  return refusal.empty() ? refusal : of_state_file(refusal);
}

bool sim_state_save(const std::string& path, const SimState& state, std::string& error) {
  // The whole text is built in memory before the file is touched.
  if (!file_replace(path, sim_state_serialize(state), error)) {
    error = of_state_file(error);
    return false;
  }
  return true;
}
