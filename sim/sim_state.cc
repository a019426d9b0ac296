// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/sim_state.h"

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "files/file_replacement.h"
#include "files/text_files.h"

using nlohmann::json;

// ---------------------------------------------------------------------------
// Preset records

std::optional<uint16_t> sim_preset_address(uint16_t timing_number) {
  if (timing_number < 8) return SIM_FACTORY_PRESET_BASE + SIM_FACTORY_PRESET_STRIDE * timing_number;
  if (timing_number <= 20) {
    return SIM_USER_PRESET_BASE + SIM_USER_PRESET_STRIDE * (timing_number - 8);
  }
  return std::nullopt;
}

void sim_preset_store(std::array<uint8_t, SIM_EEPROM_SIZE>& eeprom, uint16_t address,
                      uint16_t fh_count, uint16_t fv_count,
                      const std::array<uint16_t, SIM_PRESET_DACS.size()>& values) {
  auto put = [&](uint8_t byte) {
    if (address < SIM_EEPROM_SIZE) eeprom[address] = byte;
    ++address;
  };
  auto put_word = [&](uint16_t word) {
    put(static_cast<uint8_t>(word >> 8));
    put(static_cast<uint8_t>(word));
  };
  put_word(fh_count & 0x7FFF);
  put_word(fv_count & 0x7FFF);
  put_word(values[0]);  // H.SIZE, 10 bits
  for (size_t i = 1; i < values.size(); ++i) put(static_cast<uint8_t>(values[i]));
}

// ---------------------------------------------------------------------------
// Factory default

namespace {

// DAC settings of the monitor as it leaves the line, showing preset 2 (its
// geometry, and the VSR row 0 drive and pincushion of 31.5 kHz).
struct DacDefault {
  SimDac dac;
  uint16_t value;
};
constexpr DacDefault DEFAULT_DAC_ROWS[] = {
    {SIM_DAC_V_POSITION, 0x82},     {SIM_DAC_PARALLELOGRAM, 0x80},
    {SIM_DAC_V_PCC, 0x60},          {SIM_DAC_TRAPEZOID, 0x80},
    {SIM_DAC_V_PCC_BALANCE, 0x80},  {SIM_DAC_H_POSITION, 0x7A},
    {SIM_DAC_V_SIZE, 0xA0},         {SIM_DAC_H_DRIVE_DUTY, 0x50},
    {SIM_DAC_V_LIN_S, 0x70},        {SIM_DAC_V_LIN_C, 0x84},
    {SIM_DAC_H_SIZE, 0x1F4},        {SIM_DAC_V_PCC_CORNER, 0x40},
    {SIM_DAC_H_DRIVE_B, 0xB8},      {SIM_DAC_ROTATION, 0x80},
    {SIM_DAC_H_CONVERGENCE, 0x80},  {SIM_DAC_V_CONVERGENCE, 0x80},
    {SIM_DAC_BRIGHTNESS, 0x80},     {SIM_DAC_EHT, 0xB4},
    {SIM_DAC_CONTRAST, 0xD2},       {SIM_DAC_R_SUB_CONTRAST, 0xC8},
    {SIM_DAC_B_SUB_CONTRAST, 0xE0}, {SIM_DAC_G_SUB_CONTRAST, 0xD4},
    {SIM_DAC_OSD_CONTRAST, 0x0A},   {SIM_DAC_RE_BLK, 0x07},
    {SIM_DAC_R_LOW_LIGHT, 0x62},    {SIM_DAC_B_LOW_LIGHT, 0x74},
    {SIM_DAC_G_LOW_LIGHT, 0x6A},    {SIM_DAC_ABL, 0x9A},
    {SIM_DAC_PEDESTAL_CLAMP, 0x01},  // on
};
static_assert(
    [] {
      std::array<bool, SIM_DAC_COUNT> seen{};
      for (const DacDefault& row : DEFAULT_DAC_ROWS) {
        if (seen[row.dac]) return false;
        seen[row.dac] = true;
      }
      return std::size(DEFAULT_DAC_ROWS) == SIM_DAC_COUNT;
    }(),
    "one default for every DAC");

constexpr std::array<uint16_t, SIM_DAC_COUNT> DEFAULT_DACS = [] {
  std::array<uint16_t, SIM_DAC_COUNT> dacs{};
  for (const DacDefault& row : DEFAULT_DAC_ROWS) dacs[row.dac] = row.value;
  return dacs;
}();

// The four VSR reference timings at the start of the EEPROM (13-byte rows).
struct VsrRowDefault {
  uint16_t fh_count, fv_count, h_size;
  uint8_t h_drive_b, h_drive_duty, v_pcc, v_pcc_corner;
};
constexpr std::array<VsrRowDefault, 4> DEFAULT_VSR_ROWS = {{
    {8135, 16683, 0x1F4, 0xB8, 0x50, 0x60, 0x40},  // 31.5 kHz
    {5293, 16666, 0x208, 0xA8, 0x56, 0x66, 0x44},  // 48.4 kHz
    {4000, 16667, 0x21C, 0x9C, 0x5A, 0x6C, 0x48},  // 64.0 kHz
    {3201, 13329, 0x230, 0x90, 0x60, 0x72, 0x4C},  // 80.0 kHz
}};

// Factory preset timings 0-7 and their geometry, in SIM_PRESET_DACS order.
struct PresetDefault {
  uint16_t fh_count, fv_count;
  std::array<uint16_t, SIM_PRESET_DACS.size()> values;
};
constexpr std::array<PresetDefault, 8> DEFAULT_PRESETS = {{
    {4000, 16667, {0x21C, 0x78, 0xA4, 0x80, 0x6C, 0x82, 0x7E, 0x80}},  // 1280x1024 60 Hz
    {8135, 14269, {0x1F0, 0x7C, 0x9A, 0x84, 0x62, 0x80, 0x80, 0x7F}},  // 720x400 70 Hz
    {8135, 16683, {0x1F4, 0x7A, 0xA0, 0x82, 0x60, 0x80, 0x80, 0x80}},  // 640x480 60 Hz
    {6827, 13333, {0x1FC, 0x79, 0xA2, 0x81, 0x64, 0x81, 0x7F, 0x80}},  // 640x480 75 Hz
    {5461, 13333, {0x204, 0x78, 0xA3, 0x80, 0x66, 0x81, 0x7F, 0x80}},  // 800x600 75 Hz
    {5293, 16666, {0x208, 0x77, 0xA4, 0x80, 0x66, 0x82, 0x7E, 0x81}},  // 1024x768 60 Hz
    {4265, 13328, {0x21A, 0x78, 0xA4, 0x7F, 0x6A, 0x82, 0x7E, 0x80}},  // 1024x768 75 Hz
    {3201, 13329, {0x230, 0x76, 0xA6, 0x7E, 0x72, 0x83, 0x7D, 0x81}},  // 1280x1024 75 Hz
}};

struct ByteDefault {
  uint16_t address;
  uint8_t value;
};
// Video, colour and NON-VSR bytes, matching the DAC settings above.
constexpr ByteDefault DEFAULT_BYTES[] = {
    // Marker words of a cleared user-preset area.
    {0x039, 0x01},
    {0x03A, 0x23},
    {0x03B, 0x45},
    {0x03C, 0x67},
    {0x03D, 0x89},
    {0x03E, 0xAB},
    {0x03F, 0xCD},
    {0x040, 0xEF},
    // Largest sub-contrast, then R, G, B of colour temperatures 0-4.
    {0x070, 0xE6},
    {0x071, 0xC8},
    {0x072, 0xD4},
    {0x073, 0xE0},  // 9300K+8
    {0x074, 0xD6},
    {0x075, 0xD2},
    {0x076, 0xC4},  // 7500K
    {0x077, 0xE0},
    {0x078, 0xD0},
    {0x079, 0xB0},  // 6500K
    {0x07A, 0xC0},
    {0x07B, 0xD0},
    {0x07C, 0xE6},  // 9300K+27
    {0x07D, 0xD0},
    {0x07E, 0xD0},
    {0x07F, 0xD0},  // user
    // Low light R, G, B; brightness levels; video level ratio; LOW-LIGHT2.
    {0x080, 0x62},
    {0x081, 0x6A},
    {0x082, 0x74},
    {0x083, 0x20},
    {0x084, 0x40},
    {0x085, 0x60},
    {0x086, 0x80},
    {0x087, 0xA0},
    {0x088, 0xFF},
    {0x089, 0xC0},
    {0x08A, 0xB3},  // 0.7 Vpp / 1.0 Vpp
    {0x08B, 0x58},
    {0x08C, 0x60},
    {0x08D, 0x6A},
    // ABL of colour temperatures 0-3.
    {0x090, 0x9A},
    {0x091, 0x98},
    {0x092, 0x96},
    {0x093, 0x9C},
    // Stored NON-VSR geometry and video switches.
    {0x09E, 0x7A},  // H.POSITION
    {0x09F, 0x80},
    {0x0A0, 0xB4},  // EHT
    {0x0A1, 0xA0},  // V.SIZE
    {0x0A2, 0x82},  // V.POSITION
    {0x0A3, 0x80},  // TRAPEZOID
    {0x0A4, 0x80},  // PARALLELOGRAM
    {0x0A5, 0x80},
    {0x0A6, 0x0A},  // OSD CONTRAST
    {0x0A7, 0x80},  // V.PCC BALANCE
    {0x0A8, 0x17},  // RE-BLK 7, pedestal clamp on
};

// The DDC identity: an EDID 1.3 base block for an analogue 17-inch CRT.
// "FQX" is this tool's own made-up manufacturer ID.
std::array<uint8_t, 128> default_edid() {
  std::array<uint8_t, 128> e{};
  size_t n = 0;
  auto put = [&](std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) e[n++] = b;
  };
  auto letter = [](char c) { return static_cast<unsigned>(c - 'A' + 1); };
  const unsigned maker = (letter('F') << 10) | (letter('Q') << 5) | letter('X');
  put({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00});  // header
  put({static_cast<uint8_t>(maker >> 8), static_cast<uint8_t>(maker)});
  put({0x36, 0x00});              // product code 0x0036
  put({0x4E, 0x61, 0xBC, 0x00});  // serial number 12345678
  put({23, 1999 - 1990});         // week 23 of 1999
  put({1, 3});                    // EDID 1.3
  put({0x0E});                    // analogue, 0.7 V; separate, composite and green sync
  put({32, 24});                  // 32 cm x 24 cm
  put({120});                     // gamma 2.20
  put({0xEA});                    // DPMS standby, suspend, off; RGB colour; preferred timing
  // Chromaticity, 10-bit: R 0.625 0.340, G 0.285 0.605, B 0.150 0.065, W 0.283 0.298.
  const uint16_t xy[8] = {640, 348, 292, 620, 154, 67, 290, 305};
  put({static_cast<uint8_t>(((xy[0] & 3) << 6) | ((xy[1] & 3) << 4) | ((xy[2] & 3) << 2) |
                            (xy[3] & 3)),
       static_cast<uint8_t>(((xy[4] & 3) << 6) | ((xy[5] & 3) << 4) | ((xy[6] & 3) << 2) |
                            (xy[7] & 3))});
  for (uint16_t v : xy) put({static_cast<uint8_t>(v >> 2)});
  // Established: 720x400@70, 640x480@60, 640x480@75, 800x600@60, 800x600@75,
  // 1024x768@60, 1024x768@75, 1280x1024@75.
  put({0xA5, 0x4B, 0x00});
  // Standard: 1280x1024@60, 1280x1024@75, 1024x768@85, 800x600@85, 640x480@85.
  put({0x81, 0x80, 0x81, 0x8F, 0x61, 0x59, 0x45, 0x59, 0x31, 0x59});
  put({0x01, 0x01, 0x01, 0x01, 0x01, 0x01});
  // Preferred timing: 1280x1024 at 60 Hz, 108 MHz, separate sync, both positive.
  put({0x30, 0x2A, 0x00, 0x98, 0x51, 0x00, 0x2A, 0x40, 0x30, 0x70, 0x13, 0x00, 0x40, 0xF0, 0x10,
       0x00, 0x00, 0x1E});
  // Range limits: 50-120 Hz, 30-82 kHz, 140 MHz.
  put({0x00, 0x00, 0x00, 0xFD, 0x00, 50, 120, 30, 82, 14, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20,
       0x20});
  auto text_descriptor = [&](uint8_t tag, const char* text) {
    put({0x00, 0x00, 0x00, tag, 0x00});
    size_t len = std::strlen(text);
    for (size_t i = 0; i < 13; ++i) {
      put({static_cast<uint8_t>(i < len ? text[i] : (i == len ? '\n' : ' '))});
    }
  };
  text_descriptor(0xFC, "FQ36 MONITOR");
  text_descriptor(0xFF, "FQ36 12345678");
  put({0x00});  // no extension blocks
  unsigned sum = 0;
  for (size_t i = 0; i < 127; ++i) sum += e[i];
  e[127] = static_cast<uint8_t>(-sum);
  return e;
}

}  // namespace

SimState sim_factory_default() {
  SimState s;
  s.chassis_id = 12;
  s.id_word = 0x001C;
  s.power_state = 0;
  // On the bench a monitor is first fed the first VSR reference timing, so
  // that VSR adjustment can start at once: 640x480 at 60 Hz, preset 2.
  s.timing_number = {2};
  s.fh_count = {8135};   // 31.47 kHz
  s.fv_count = {16683};  // 59.94 Hz
  s.sync_status = 0x03;  // separate sync, both positive, clamp on the front edge
  // Colour 9300K+8, English; logo and resolution display on; every function
  // on; D-SUB input at 0.7 Vpp.
  s.status = {0x02, 0xC0, 0x00, 0x00, 0x08};
  s.dacs = DEFAULT_DACS;

  s.eeprom.fill(0xFF);  // erased cells
  for (size_t r = 0; r < DEFAULT_VSR_ROWS.size(); ++r) {
    const VsrRowDefault& row = DEFAULT_VSR_ROWS[r];
    uint8_t* b = &s.eeprom[13 * r];
    b[0] = row.fh_count >> 8;
    b[1] = row.fh_count & 0xFF;
    b[2] = row.fv_count >> 8;
    b[3] = row.fv_count & 0xFF;
    b[4] = static_cast<uint8_t>((row.h_size & 0x300) >> 4);
    b[5] = row.h_size & 0xFF;
    b[6] = 0x80;
    b[7] = row.h_drive_b;
    b[8] = row.h_drive_duty;
    b[9] = row.v_pcc;
    b[10] = row.v_pcc_corner;
    b[11] = 0x00;
    b[12] = 0x00;
  }
  for (const ByteDefault& byte : DEFAULT_BYTES) s.eeprom[byte.address] = byte.value;
  for (uint16_t t = 0; t < DEFAULT_PRESETS.size(); ++t) {
    const PresetDefault& p = DEFAULT_PRESETS[t];
    sim_preset_store(s.eeprom, *sim_preset_address(t), p.fh_count, p.fv_count, p.values);
  }
  const auto edid = default_edid();
  std::copy(edid.begin(), edid.end(), s.eeprom.begin() + SIM_EDID_ADDRESS);
  return s;
}

// ---------------------------------------------------------------------------
// Parsing

namespace {

// At most this many bytes of a key or a text from the file go into a
// message: a 10 MB key must not make a 10 MB line.
constexpr size_t EXCERPT_MAX = 32;

// Quoted and escaped so that a message stays on one line; a longer text is
// cut, and says how long it was.
std::string excerpt(std::string_view text) {
  const bool cut = text.size() > EXCERPT_MAX;
  std::string quoted = json(std::string(text.substr(0, cut ? EXCERPT_MAX : text.size())))
                           .dump(-1, ' ', false, json::error_handler_t::replace);
  if (cut) {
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
    const size_t at = what.find(mark);
    if (at == std::string::npos) continue;
    const size_t from = at + mark.size() - 1;
    size_t end = what.rfind("'; expected ");
    if (end == std::string::npos || end <= from) end = what.back() == '\'' ? what.size() - 1 : 0;
    if (end <= from) continue;
    const std::string token = what.substr(from + 1, end - from - 1);
    return what.substr(0, from) + excerpt(token) + what.substr(end + 1);
  }
  return what.size() > 4 * EXCERPT_MAX ? excerpt(what) : what;
}

// Collects the first error; every check names the key it looked at.
class Checker {
 public:
  std::string error;

  bool fail(const std::string& key, const std::string& what) {
    if (error.empty()) error = key + ": " + what;
    return false;
  }

  // A key as typed.
  static std::string quoted(const std::string& name) { return excerpt(name); }

  static std::string got(const json& v) {
    if (v.is_number()) return v.dump();
    if (v.is_array()) return "a list";
    if (v.is_object()) return "an object";
    if (v.is_boolean()) return v.dump();
    return std::string("a ") + v.type_name();  // a string, a null
  }

  bool whole(const json& v, const std::string& key, uint64_t max, uint64_t& out) {
    const std::string want = "expected a whole number from 0 to " + std::to_string(max);
    if (v.is_number_unsigned()) {
      out = v.get<uint64_t>();
      if (out > max) return fail(key, want + ", got " + v.dump());
      return true;
    }
    if (v.is_number_integer()) return fail(key, want + ", got " + v.dump() + " (negative)");
    return fail(key, want + ", got " + got(v));
  }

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
      if (v.empty()) return fail(key, "expected a number or a non-empty list of numbers");
      for (size_t i = 0; i < v.size(); ++i) {
        uint16_t n = 0;
        if (!number(v[i], key + "[" + std::to_string(i) + "]", n)) return false;
        list.push_back(n);
      }
    } else {
      uint16_t n = 0;
      if (!v.is_number()) {
        return fail(key, "expected a number or a non-empty list of numbers, got " + got(v));
      }
      if (!number(v, key, n)) return false;
      list.push_back(n);
    }
    out = std::move(list);
    return true;
  }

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
    if (name == row.name) return &row;
  }
  return static_cast<decltype(&table[0])>(nullptr);
}

// The keys of one fail_on rule, and of the faults object.
struct RuleKey {
  const char* name;
  bool (*parse)(Checker&, const json&, const std::string& key, SimFailOn&);
};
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
  std::vector<SimFailOn> rules;
  for (size_t i = 0; i < v.size(); ++i) {
    const std::string at = key + "[" + std::to_string(i) + "]";
    if (!c.object(v[i], at)) return false;
    SimFailOn rule;
    for (const auto& [name, value] : v[i].items()) {
      const RuleKey* row = row_named(RULE_KEYS, name);
      if (!row) {
        return c.fail(at, "unknown key " + Checker::quoted(name) +
                              " (known: " + known_names(RULE_KEYS) + ")");
      }
      if (!row->parse(c, value, at + "." + name, rule)) return false;
    }
    if (!v[i].contains("command")) return c.fail(at, "needs a \"command\"");
    rules.push_back(rule);
  }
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
       if (!v.is_boolean()) return c.fail(key, "expected true or false, got " + Checker::got(v));
       f.unresponsive = v.get<bool>();
       return true;
     }},
    {"fail_exchanges", [](Checker& c, const json& v, const std::string& key,
                          SimFaults& f) { return c.number(v, key, f.fail_exchanges); }},
    {"bit_error_rate",
     [](Checker& c, const json& v, const std::string& key, SimFaults& f) {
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
       for (size_t i = 0; i < v.size(); ++i) {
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
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error or a number too large for a double.
    error = "not valid JSON: " + parse_message(e.what());
    return false;
  }
  if (!doc.is_object()) {
    error = "expected a JSON object of state keys, got " + Checker::got(doc);
    return false;
  }
  SimState parsed = state;
  Checker checker;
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

template <typename Container>
std::string number_list(const Container& values, size_t per_line, const char* indent) {
  std::ostringstream out;
  out << '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out << ',';
    if (per_line && i % per_line == 0) {
      out << '\n' << indent << "  ";
    } else if (i > 0) {
      out << ' ';
    }
    out << static_cast<unsigned>(values[i]);
  }
  if (per_line && !values.empty()) out << '\n' << indent;
  out << ']';
  return out.str();
}

// A one-entry list is written as its number, the way it would be typed.
std::string counts(const std::vector<uint16_t>& list) {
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
  out << "    \"bit_error_rate\": " << json(f.bit_error_rate).dump() << ",\n";
  out << "    \"seed\": " << f.seed << ",\n";
  out << "    \"after\": " << f.after << ",\n";
  out << "    \"unresponsive_for\": " << f.unresponsive_for << ",\n";
  out << "    \"fail_on\": [";
  for (size_t i = 0; i < f.fail_on.size(); ++i) {
    const SimFailOn& rule = f.fail_on[i];
    out << (i ? "," : "") << "\n      {\"command\": " << rule.command;
    if (rule.parameter) out << ", \"parameter\": " << (*rule.parameter & 0xFF);
    out << ", \"count\": " << rule.count << "}";
  }
  out << (f.fail_on.empty() ? "]\n" : "\n    ]\n");
  out << "  },\n";
  if (!s.connected_to.empty())
    out << "  \"connected_to\": " << json(s.connected_to).dump() << ",\n";
  out << "  \"key_presses\": " << number_list(s.key_presses, 0, "") << "\n";
  out << "}\n";
  return out.str();
}

// ---------------------------------------------------------------------------
// Files

namespace {

// "cannot read F: why" as "cannot read state file F: why".
std::string of_state_file(std::string error) {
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
  std::string why;
  if (!sim_state_parse(text, state, why)) {
    error = "state file " + path + ": " + why;
    return false;
  }
  return true;
}

std::string sim_state_save_refusal(const std::string& path) {
  const std::string refusal = file_write_refusal(path);
  return refusal.empty() ? refusal : of_state_file(refusal);
}

bool sim_state_save(const std::string& path, const SimState& state, std::string& error) {
  if (!file_replace(path, sim_state_serialize(state), error)) {
    error = of_state_file(error);
    return false;
  }
  return true;
}
