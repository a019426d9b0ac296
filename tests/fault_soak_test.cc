// SPDX-License-Identifier: GPL-2.0-or-later
// Long seeded random key streams through every screen while the simulated
// monitor plays link faults: bit errors, failed attempts, a silent stretch,
// refused commands, and "c" at the bell now and then. Nothing may crash (the
// sanitizer build runs this too) or hang (every run's input is bounded and
// its end ends any wait), the program must end cleanly, and nothing may
// change silently: every EEPROM byte, status byte and DAC the monitor ends
// with is the one it began with or a value the link log shows acknowledged
// ("W ... ok").
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "geometry/eeprom_menu.h"
#include "geometry/factory_preset.h"
#include "geometry/non_vsr_screen.h"
#include "geometry/other_menu.h"
#include "geometry/vsr_menu.h"
#include "service/dac_change.h"
#include "service/ddc_edid.h"
#include "service/eeprom_cell.h"
#include "service/eeprom_image.h"
#include "service/eeprom_image_format.h"
#include "service/information.h"
#include "service/input_frequency_watch.h"
#include "service/key_move.h"
#include "service/raw_command.h"
#include "service/special_service.h"
#include "service/version_error.h"
#include "shell/data_files.h"
#include "shell/main_menu.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_directory.h"
#include "video/colour_temp.h"
#include "video/special_adjust.h"
#include "video/video_menus.h"

namespace {

struct Screen {
  const char* name;
  void (*run)();
  // Keys that take the screen to the link once, so that every run meets the
  // faults; the random stream follows.
  const char* opening;
};

// Every screen of both main menus, and the sub-screens on their own.
constexpr Screen SCREENS[] = {
    {"eeprom_load_file", eeprom_load_file, "\n"},
    {"vsr_menu_run", vsr_menu_run, "\r"},
    {"other_menu_screen", other_menu_screen, "\r"},
    {"factory_preset_screen", factory_preset_screen, "\n"},
    {"clear_user_presets", clear_user_presets, "y\n"},
    {"eeprom_save_file", eeprom_save_file, "\n"},
    {"eeprom_menu_screen", eeprom_menu_screen, "\r"},
    {"special_adjust_menu", special_adjust_menu, "\r"},
    {"information_loop", information_loop, ""},
    {"version_error_show", version_error_show, ""},
    {"input_frequency_watch", input_frequency_watch, ""},
    {"eeprom_cell_read", eeprom_cell_read, "1a0\n"},
    {"eeprom_cell_write", eeprom_cell_write, "1a0\n5a\n"},
    {"eeprom_dump_all", eeprom_dump_all, ""},
    {"eeprom_verify_file", eeprom_verify_file, "\n"},
    {"special_service_run", special_service_run, "1\n"},
    {"ddc_edid_setting", ddc_edid_setting, ""},
    {"non_vsr_screen", non_vsr_screen, ""},
    {"video_menu1_run", video_menu1_run, ""},
    {"video_menu2_run", video_menu2_run, ""},
    {"colour_temp_calculate",
     [] {
       EepromFailures given_up;
       colour_temp_calculate(given_up);
     },
     ""},
    {"option_flags_screen", option_flags_screen, ""},
    {"dac_change_screen", dac_change_screen, ""},
    {"key_move_screen", key_move_screen, "\x1b[A"},
    {"raw_command_screen", raw_command_screen, "50\n0\n0\n"},
};

// -- the key streams

// Keys and typed lines the screens answer to, with their weights: cursor
// keys as a terminal and as both PC types send them, Enter, the leave and
// choice letters, "c" (a give-up at the bell), numbers and file names.
struct Token {
  const char* text;
  int weight;
};
constexpr Token TOKENS[] = {
    {"\x1b[A", 10},
    {"\x1b[B", 10},
    {"\x1b[C", 3},
    {"\x1b[D", 3},
    {"H", 1},
    {"P", 1},
    {"K", 1},
    {"M", 1},
    {"\x0b", 1},
    {"\x0a", 1},
    {"\x08", 1},
    {"\x0c", 1},
    {"\r", 12},
    {"\n", 5},
    {"e", 2},
    {"E", 1},
    {"q", 2},
    {"Q", 1},
    {"\x1b", 1},
    {"c", 5},
    {"C", 2},
    {"x", 1},
    {"X", 1},
    {"y", 2},
    {"n", 1},
    {"g", 2},
    {"G", 1},
    {"i", 1},
    {"I", 1},
    {"d", 1},
    {"D", 1},
    {"a", 1},
    {"A", 1},
    {"0", 1},
    {"1", 2},
    {"2", 2},
    {"3", 1},
    {"f", 1},
    {" ", 1},
    {"37f\n", 1},
    {"0x1ff\n", 1},
    {"q\n", 1},
    {"soak.img\n", 3},
    {"other.img\n", 1},
    {"ff\n", 1},
    {"-1\n", 1},
    {"y\n", 2},
    {"Y\n", 1},
    {"2007\n", 1},
    {"99999999999\n", 1},
    {"4294967295\n", 1},
};
constexpr int RANDOM_BYTE_WEIGHT = 2;
constexpr int RANDOM_LINE_WEIGHT = 3;
constexpr int LONG_LINE_WEIGHT = 1;

// The main menu's leave keys, left out where a run is to go on.
bool leaves_main_menu(const std::string& key) { return key == "e" || key == "E" || key == "\x1b"; }

std::string random_keys(std::mt19937_64& rng, int count, bool main_menu_leaves = true) {
  int total = RANDOM_BYTE_WEIGHT + RANDOM_LINE_WEIGHT + LONG_LINE_WEIGHT;
  for (const Token& t : TOKENS) total += t.weight;
  std::string keys;
  for (int n = 0; n < count; ++n) {
    int pick = static_cast<int>(rng() % static_cast<uint64_t>(total));
    bool taken = false;
    for (const Token& t : TOKENS) {
      if (pick < t.weight) {
        if (main_menu_leaves || !leaves_main_menu(t.text)) keys += t.text;
        taken = true;
        break;
      }
      pick -= t.weight;
    }
    if (taken) continue;
    if (pick < RANDOM_BYTE_WEIGHT) {
      // Any byte but "/": a typed file name stays in the scratch directory.
      std::string byte(1, static_cast<char>(rng() % 256));
      if (byte == "/") byte = ".";
      if (main_menu_leaves || !leaves_main_menu(byte)) keys += byte;
    } else if (pick < RANDOM_BYTE_WEIGHT + RANDOM_LINE_WEIGHT) {
      static constexpr char HEX[] = "0123456789abcdefABCDEF";
      const int digits = 1 + static_cast<int>(rng() % 6);
      for (int i = 0; i < digits; ++i) keys += HEX[rng() % (sizeof HEX - 1)];
      keys += '\n';
    } else {
      keys += std::string(80 + rng() % 200, static_cast<char>('0' + rng() % 10)) + "\n";
    }
  }
  return keys;
}

// -- the faults

constexpr int FAULT_PROFILES = 4;

// Every profile has some bit errors on the wire. A corrupted request that
// the checksum cannot tell from a good one would change the monitor without
// a trace, and no tool could help it; at these rates it is rare (the README's
// integrity figures give how rare) and these seeds meet none.
SimFaults faults_for(int profile, uint64_t seed) {
  SimFaults f;
  f.bit_error_rate = 1e-4;
  f.seed = seed;
  switch (profile) {
    case 0:  // failed attempts from the start: bells at once
      f.fail_exchanges = 35;
      break;
    case 1:  // the cable pulled for a while, after a few good exchanges
      f.after = 20 + seed % 40;
      f.unresponsive_for = 15;
      break;
    case 2:  // page reads and writes and DAC writes refused, ten and more in a row
      f.after = seed % 30;
      f.fail_on = {{0x52, std::nullopt, 23}, {0x11, std::nullopt, 12}, {0x10, 0x06, 11}};
      break;
    default:  // only the bit errors, ten times as many
      f.bit_error_rate = 1e-3;
      break;
  }
  return f;
}

// -- what the link log shows acknowledged

struct Acknowledged {
  std::map<unsigned, std::set<unsigned>> eeprom;
  std::map<unsigned, std::set<unsigned>> status;
  std::map<unsigned, std::set<unsigned>> dacs;
  bool preset_stored = false;  // command 0x17: the monitor writes a preset record itself
  int gave_up = 0;
  int bells = 0;
};

Acknowledged acknowledged_writes(const std::string& trace) {
  Acknowledged ack;
  std::istringstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "bell") ++ack.bells;
    if (line.find(" gave-up ") != std::string::npos) ++ack.gave_up;
    unsigned command = 0, parameter = 0, value = 0;
    char result[16] = {};
    if (std::sscanf(line.c_str(), "W %x %x %x %15s", &command, &parameter, &value, result) != 4 ||
        std::string(result) != "ok") {
      continue;
    }
    if (command >= 0x11 && command <= 0x14) {
      ack.eeprom[(command - 0x11) * 0x100 + parameter].insert(value & 0xFF);
    } else if (command == 0x15) {
      ack.status[parameter].insert(value & 0xFF);
    } else if (command == 0x10 && parameter < SIM_DAC_COUNT) {
      ack.dacs[parameter].insert(sim_dac_reduce(static_cast<int>(parameter), value));
    } else if (command == 0x17) {
      ack.preset_stored = true;
    }
  }
  return ack;
}

bool allowed(const std::map<unsigned, std::set<unsigned>>& written, unsigned where,
             unsigned value) {
  const auto it = written.find(where);
  return it != written.end() && it->second.count(value) > 0;
}

// One line for each byte that changed without an acknowledged write.
std::vector<std::string> silent_changes(const SimState& before, const SimState& after,
                                        const std::string& trace) {
  const Acknowledged ack = acknowledged_writes(trace);
  // The record a preset store may write: the timing never changes in these runs.
  std::optional<uint16_t> record;
  if (ack.preset_stored && !before.timing_number.empty()) {
    record = sim_preset_address(before.timing_number.front());
  }
  std::vector<std::string> changes;
  char text[96];
  for (unsigned a = 0; a < SIM_EEPROM_SIZE; ++a) {
    const unsigned v = after.eeprom[a];
    if (v == before.eeprom[a] || allowed(ack.eeprom, a, v)) continue;
    if (record && a >= *record && a < *record + SIM_FACTORY_PRESET_STRIDE + 0u) continue;
    std::snprintf(text, sizeof text, "EEPROM %03x: %02x -> %02x", a, before.eeprom[a], v);
    changes.push_back(text);
  }
  for (unsigned s = 0; s < SIM_STATUS_COUNT; ++s) {
    const unsigned v = after.status[s];
    if (v == before.status[s] || allowed(ack.status, s, v)) continue;
    std::snprintf(text, sizeof text, "status %u: %02x -> %02x", s, before.status[s], v);
    changes.push_back(text);
  }
  for (unsigned d = 0; d < SIM_DAC_COUNT; ++d) {
    const unsigned v = after.dacs[d];
    if (v == before.dacs[d] || allowed(ack.dacs, d, v)) continue;
    std::snprintf(text, sizeof text, "DAC %02x: %03x -> %03x", d, before.dacs[d], v);
    changes.push_back(text);
  }
  return changes;
}

std::string sample_file(const char* name) {
  std::ifstream in(std::string(FQ36ADJ_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

EepromImage image_of(const SimState& state) {
  EepromImage image{};
  for (int a = 0; a < EEPROM_SIZE; ++a) image[a] = state.eeprom[a];
  return image;
}

TEST(FaultSoak, TheCheckSeesEveryChangeTheLogDoesNotAcknowledge) {
  const SimState before = sim_factory_default();
  SimState after = before;
  after.eeprom[0x1A0] = static_cast<uint8_t>(before.eeprom[0x1A0] + 1);
  after.status[4] = static_cast<uint8_t>(before.status[4] ^ 1);
  after.dacs[0x0A] = static_cast<uint16_t>(before.dacs[0x0A] ^ 0x200);
  EXPECT_EQ(silent_changes(before, after, "").size(), 3u);

  char acknowledged[128];
  std::snprintf(acknowledged, sizeof acknowledged,
                "W 12 a0 %04x ok 1\nW 15 04 %04x ok 3\nW 10 0a %04x ok 1\n", after.eeprom[0x1A0],
                after.status[4], after.dacs[0x0A]);
  EXPECT_TRUE(silent_changes(before, after, acknowledged).empty());
  // Given up, or acknowledged with another value: still silent.
  std::snprintf(acknowledged, sizeof acknowledged, "W 12 a0 %04x gave-up 20\nW 15 04 %04x ok 1\n",
                after.eeprom[0x1A0], after.status[4] ^ 2);
  EXPECT_EQ(silent_changes(before, after, acknowledged).size(), 3u);
}

// -- in process: each screen on its own, called again while keys remain

constexpr int KEYS_PER_RUN = 300;
constexpr int SEEDS = 2;
constexpr int CALLS_PER_RUN = 6;

struct Tally {
  int gave_up = 0;
  int bells = 0;
};

void soak_screen(const Screen& screen, int profile, uint64_t seed, Tally& tally) {
  TempDirectory cwd;
  cwd.write("color.dat", sample_file("color.dat"));
  SimState start = sim_factory_default();
  start.timing_number = {static_cast<uint16_t>(seed % 3 == 2 ? 9 : seed % 8)};
  // An image that differs from the monitor in every byte, for load and verify.
  EepromImage other = image_of(start);
  for (auto& b : other) b ^= 0x5A;
  cwd.write("soak.img", eeprom_image_format(other));
  cwd.write("other.img", eeprom_image_format(other).substr(0, 1000));
  cwd.write(IMAGE_NAME_MEMO, "soak.img");  // Enter alone takes it
  start.faults = faults_for(profile, seed);

  menu_mode = static_cast<int16_t>(seed % 2);
  eht_limit = 200;
  const float fh[4] = {31.47f, 48.36f, 64.0f, 80.0f};
  const float fv[4] = {59.94f, 60.0f, 60.0f, 75.0f};
  for (int t = 0; t < 4; ++t) {
    vsr_ref_fh[t] = fh[t];
    vsr_ref_fv[t] = fv[t];
  }
  constexpr const char* NAMES[COLOUR_TEMP_COUNT] = {"9300K+8", "7500K", "6500K", "9300K+27",
                                                    "USER"};
  for (int k = 0; k < COLOUR_TEMP_COUNT; ++k) {
    std::snprintf(colour_temp_names[k], COLOUR_NAME_SLOT, "%s", NAMES[k]);
  }
  for (MenuRecord* menu :
       {&other_menu, &non_vsr_menu, &vsr_menu, &intp_menu, &eeprom_menu, &video_menu1, &video_menu2,
        &preset_menu, &tracking_menu, &dac_change_menu}) {
    menu->cursor = 0;
  }

  std::mt19937_64 rng(seed * 1000003 + static_cast<uint64_t>(profile));
  const std::string keys = screen.opening + random_keys(rng, KEYS_PER_RUN);
  ScreenSession session(start);
  session.run(keys, [&] {
    // As the main menu would, until the keys run out; a screen that takes
    // no key at all ends the run.
    for (int call = 0; call < CALLS_PER_RUN && session.console().unread() > 0; ++call) {
      const size_t unread = session.console().unread();
      screen.run();
      if (session.console().unread() == unread) break;
    }
  });

  const std::string trace = session.trace();
  const std::vector<std::string> changes = silent_changes(start, session.monitor().state(), trace);
  EXPECT_TRUE(changes.empty()) << screen.name << ", faults " << profile << ", seed " << seed << ": "
                               << changes.size() << " silent changes, the first "
                               << changes.front();
  const Acknowledged ack = acknowledged_writes(trace);
  tally.gave_up += ack.gave_up;
  tally.bells += ack.bells;
}

// Names the parameter in the test's listing.
void PrintTo(const Screen& screen, std::ostream* out) { *out << screen.name; }

class FaultSoakScreen : public testing::TestWithParam<Screen> {};

TEST_P(FaultSoakScreen, UnderLinkFaultsChangesNothingSilently) {
  const Screen& screen = GetParam();
  Tally tally;
  for (int profile = 0; profile < FAULT_PROFILES; ++profile) {
    for (uint64_t seed = 1; seed <= SEEDS; ++seed) soak_screen(screen, profile, seed, tally);
  }
  // The faults must have reached the retry prompt and its give-up, or these
  // runs prove nothing.
  EXPECT_GT(tally.bells, 0);
  EXPECT_GT(tally.gave_up, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, FaultSoakScreen, testing::ValuesIn(SCREENS),
                         [](const testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.name);
                         });

// -- through the built program: both main menus, piped, to the end of input

struct BinarySoak {
  bool full_menu;
  int profile;
  uint64_t seed;
};

constexpr uint64_t BINARY_RUNS = 12;

TEST(FaultSoak, TheProgramUnderLinkFaultsEndsCleanlyAndChangesNothingSilently) {
  // Without the main menu's leave keys a run goes on to the end of its input,
  // unless a screen that leaves only by "e" takes the rest of it.
  for (uint64_t seed = 11; seed < 11 + BINARY_RUNS; ++seed) {
    const BinarySoak soak{seed % 2 == 0, static_cast<int>(seed / 2 % FAULT_PROFILES), seed};
    SimState start = sim_factory_default();
    start.timing_number = {0};
    start.faults = faults_for(soak.profile, soak.seed);
    start.faults.after += 1;  // the chassis check passes: a refusal would end the run at once
    EepromImage other = image_of(start);
    for (auto& b : other) b ^= 0x5A;

    BinaryOptions options;
    options.sample_data = true;
    options.files = {{"soak.img", eeprom_image_format(other)}};
    options.args = {"2"};
    if (soak.full_menu) options.args.push_back("--full-menu");
    options.state = nlohmann::json::parse(sim_state_serialize(start));
    std::mt19937_64 rng(soak.seed);
    // Each visit moves the bar some way and chooses, then plays a burst into
    // the screen (or the main menu, when the screen has already returned).
    for (int visit = 0; visit < 40; ++visit) {
      const int entries = soak.full_menu ? 16 : 10;
      const int moves = static_cast<int>(rng() % entries);
      for (int m = 0; m < moves; ++m) options.input += "\x1b[B";
      options.input += "\r" + random_keys(rng, 60, false);
    }
    const BinaryRun run = run_binary(options);
    const std::string where = std::string(soak.full_menu ? "full" : "service") + " menu, seed " +
                              std::to_string(soak.seed);
    // Piped, a clean end is status 0 and nothing on standard error; the
    // terminal's modes are the pseudo-terminal tests' business.
    EXPECT_EQ(run.exit_status, 0) << where << ": " << run.errors;
    EXPECT_EQ(run.errors, "") << where;
    SimState after = sim_factory_default();
    std::string error;
    ASSERT_TRUE(sim_state_parse(run.state.dump(), after, error)) << where << ": " << error;
    const std::vector<std::string> changes = silent_changes(start, after, run.trace);
    EXPECT_TRUE(changes.empty()) << where << ": " << changes.size() << " silent changes, the first "
                                 << changes.front();
  }
}

}  // namespace
