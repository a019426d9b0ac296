// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor as it leaves the line: its DACs, its EEPROM's preset records and
// its EDID.
#include <cstring>

#include "sim/sim_state.h"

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
