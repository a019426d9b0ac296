// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated monitor's state: what its controller holds, the faults it
// plays, and its JSON file (read at start, written back whole and atomically).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr int SIM_DAC_COUNT = 29;
inline constexpr int SIM_STATUS_COUNT = 5;
inline constexpr int SIM_EEPROM_SIZE = 0x380;

// The DACs by number: the parameter of a DAC read (0x50) or write (0x10).
enum SimDac : uint8_t {
  SIM_DAC_V_POSITION = 0x00,
  SIM_DAC_PARALLELOGRAM = 0x01,
  SIM_DAC_V_PCC = 0x02,
  SIM_DAC_TRAPEZOID = 0x03,
  SIM_DAC_V_PCC_BALANCE = 0x04,
  SIM_DAC_H_POSITION = 0x05,
  SIM_DAC_V_SIZE = 0x06,
  SIM_DAC_H_DRIVE_DUTY = 0x07,
  SIM_DAC_V_LIN_S = 0x08,
  SIM_DAC_V_LIN_C = 0x09,
  SIM_DAC_H_SIZE = 0x0A,
  SIM_DAC_V_PCC_CORNER = 0x0B,
  SIM_DAC_H_DRIVE_B = 0x0C,
  SIM_DAC_ROTATION = 0x0D,
  SIM_DAC_H_CONVERGENCE = 0x0E,
  SIM_DAC_V_CONVERGENCE = 0x0F,
  SIM_DAC_BRIGHTNESS = 0x10,
  SIM_DAC_EHT = 0x11,
  SIM_DAC_CONTRAST = 0x12,
  SIM_DAC_R_SUB_CONTRAST = 0x13,
  SIM_DAC_B_SUB_CONTRAST = 0x14,
  SIM_DAC_G_SUB_CONTRAST = 0x15,
  SIM_DAC_OSD_CONTRAST = 0x16,
  SIM_DAC_RE_BLK = 0x17,
  SIM_DAC_R_LOW_LIGHT = 0x18,
  SIM_DAC_B_LOW_LIGHT = 0x19,
  SIM_DAC_G_LOW_LIGHT = 0x1A,
  SIM_DAC_ABL = 0x1B,
  SIM_DAC_PEDESTAL_CLAMP = 0x1C,
};
static_assert(SIM_DAC_PEDESTAL_CLAMP + 1 == SIM_DAC_COUNT);

// Bits of each DAC: H.SIZE 10, OSD CONTRAST and RE-BLK 4, the pedestal clamp
// switch 1, the rest 8. A DAC keeps a written value reduced to this.
inline constexpr std::array<uint8_t, SIM_DAC_COUNT> SIM_DAC_WIDTH = [] {
  std::array<uint8_t, SIM_DAC_COUNT> width{};
  width.fill(8);
  width[SIM_DAC_H_SIZE] = 10;
  width[SIM_DAC_OSD_CONTRAST] = 4;
  width[SIM_DAC_RE_BLK] = 4;
  width[SIM_DAC_PEDESTAL_CLAMP] = 1;
  return width;
}();
inline uint16_t sim_dac_reduce(int dac, uint16_t value) {
  return static_cast<uint16_t>(value & ((1u << SIM_DAC_WIDTH[dac]) - 1));
}

inline constexpr uint16_t SIM_EDID_ADDRESS = 0x300;

// Where command 0x17 keeps the data of a preset timing: factory presets 0-7 in
// 16-byte records from 0x100, user presets 8-20 in the 15-byte records of the
// user-preset area from 0x1C0. Each record: fH count, fV count (16 bits each,
// bit 15 cleared), H.SIZE (16 bits), then one byte each of the other DACs below.
inline constexpr uint16_t SIM_FACTORY_PRESET_BASE = 0x100;
inline constexpr uint16_t SIM_FACTORY_PRESET_STRIDE = 16;
inline constexpr uint16_t SIM_USER_PRESET_BASE = 0x1C0;
inline constexpr uint16_t SIM_USER_PRESET_STRIDE = 15;
// The geometry DACs of a preset record, in record order (H.SIZE first).
inline constexpr std::array<uint8_t, 8> SIM_PRESET_DACS = {
    SIM_DAC_H_SIZE, SIM_DAC_H_POSITION,    SIM_DAC_V_SIZE,    SIM_DAC_V_POSITION,
    SIM_DAC_V_PCC,  SIM_DAC_V_PCC_BALANCE, SIM_DAC_TRAPEZOID, SIM_DAC_PARALLELOGRAM};

// Record address of a timing number; none for 21 and above (255: not registered).
std::optional<uint16_t> sim_preset_address(uint16_t timing_number);
// Writes one record: counts, then the values of SIM_PRESET_DACS in that order.
void sim_preset_store(std::array<uint8_t, SIM_EEPROM_SIZE>& eeprom, uint16_t address,
                      uint16_t fh_count, uint16_t fv_count,
                      const std::array<uint16_t, SIM_PRESET_DACS.size()>& values);

struct SimFailOn {
  uint16_t command = 0;
  std::optional<uint16_t> parameter;  // any parameter when absent (low byte compared)
  uint32_t count = 0;
  bool operator==(const SimFailOn&) const = default;
};

struct SimFaults {
  bool unresponsive = false;    // never clocks
  uint32_t fail_exchanges = 0;  // the next N attempts fail
  double bit_error_rate = 0.0;  // each bit on the wire flipped with this probability
  uint64_t seed = 1;
  uint32_t after = 0;              // faults wait until this many attempts were answered
  uint32_t unresponsive_for = 0;   // silent for this many attempts, then answers again
  std::vector<SimFailOn> fail_on;  // attempts of a command (and parameter) that fail
  bool operator==(const SimFaults&) const = default;
};

// The key presses kept: enough for any test or session, and few enough that
// the state file stays far below its cap however long the monitor is used.
inline constexpr size_t SIM_KEY_PRESSES_KEPT = 65536;
// The longest list of counts (timing_number, fh_count, fv_count) and of
// fail_on rules a state file may give.
inline constexpr size_t SIM_LIST_MAX = 4096;

struct SimState {
  uint16_t chassis_id = 12;
  uint16_t id_word = 0x001C;  // high byte error flags, low byte version x 10
  uint16_t power_state = 0;
  // Lists: successive reads take successive entries; the last one repeats.
  std::vector<uint16_t> timing_number;
  std::vector<uint16_t> fh_count;
  std::vector<uint16_t> fv_count;
  uint16_t sync_status = 0;
  std::array<uint8_t, SIM_STATUS_COUNT> status{};
  std::array<uint16_t, SIM_DAC_COUNT> dacs{};
  std::array<uint8_t, SIM_EEPROM_SIZE> eeprom{};
  SimFaults faults;
  // "com1", "com2" or "pc98": the only port the monitor answers on; empty: any.
  std::string connected_to;
  // Front-panel key codes received with command 0x16, in order; the latest
  // SIM_KEY_PRESSES_KEPT of them.
  std::vector<uint16_t> key_presses;
  bool operator==(const SimState&) const = default;
};

// A plausible FQ36 monitor, EDID 1.3 block with a valid checksum included.
SimState sim_factory_default();

// Parses a state document over the factory default; every key is optional.
// False with a one-line message for an unknown key, a wrong type or a bad value.
bool sim_state_parse(const std::string& text, SimState& state, std::string& error);
std::string sim_state_serialize(const SimState& state);

// A state file is a few kilobytes; a larger one than this is not read. What
// the program writes stays far below it (about 350 kB at most): the key
// presses are bounded, and so are the lists a file may give.
inline constexpr size_t SIM_STATE_FILE_LIMIT = 1 << 20;

// Loading a missing file keeps the default and succeeds; only a regular
// file of at most SIM_STATE_FILE_LIMIT bytes is read.
bool sim_state_load(const std::string& path, SimState& state, std::string& error);
// Empty when path may be saved at the end (a regular file that may be
// replaced, a link to one, or a free name), else why not: looked at before a
// run, so that a read-only state is refused before any work is done on it.
std::string sim_state_save_refusal(const std::string& path);
// Written beside the file and renamed over it, so it is never half written.
bool sim_state_save(const std::string& path, const SimState& state, std::string& error);
