// Helpers of the video screens' tests: the cursor keys, what one run of a
// screen leaves, the link log's summary lines as records and a monitor state
// to start from.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "sim/sim_state.h"

// Upper-case H and P arrive as the IBM PC's cursor-up and cursor-down codes.
inline const std::string UP = "H";
inline const std::string DOWN = "P";

// What one run of a screen leaves: link log, screen bytes, monitor state,
// and whether the screen returned before the script ran out.
struct ScreenRun {
  std::string trace;
  std::string screen;
  SimState state;
  bool returned;
};

struct Exchange {
  char kind;  // 'R' or 'W'
  unsigned command;
  unsigned parameter;
  unsigned value;
  bool operator==(const Exchange&) const = default;
};

// The summary line of every finished call, in order.
inline std::vector<Exchange> exchanges(const std::string& trace) {
  std::vector<Exchange> out;
  size_t start = 0;
  while (start < trace.size()) {
    size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(start, end - start);
    start = end + 1;
    Exchange e{};
    char status[16];
    if ((line[0] == 'R' || line[0] == 'W') &&
        std::sscanf(line.c_str(), "%c %x %x %x %15s", &e.kind, &e.command, &e.parameter, &e.value,
                    status) == 5) {
      out.push_back(e);
    }
  }
  return out;
}

inline std::vector<Exchange> select(const std::vector<Exchange>& all, char kind, unsigned command) {
  std::vector<Exchange> out;
  for (const Exchange& e : all) {
    if (e.kind == kind && e.command == command) out.push_back(e);
  }
  return out;
}

// The values written to one DAC, in order.
inline std::vector<unsigned> dac_writes(const std::string& trace, unsigned dac) {
  std::vector<unsigned> out;
  for (const Exchange& e : select(exchanges(trace), 'W', 0x10)) {
    if (e.parameter == dac) out.push_back(e.value);
  }
  return out;
}

// The page-0 EEPROM writes (address, byte), in order.
inline std::vector<std::pair<unsigned, unsigned>> eeprom_writes(const std::string& trace) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (const Exchange& e : select(exchanges(trace), 'W', 0x11)) {
    out.emplace_back(e.parameter, e.value);
  }
  return out;
}

// A monitor whose video bytes and DACs are all distinct and known.
inline SimState video_state(uint8_t colour_temp = 0) {
  SimState state = sim_factory_default();
  state.status[0] = static_cast<uint8_t>(colour_temp << 4);
  for (int i = 0; i < SIM_DAC_COUNT; ++i) state.dacs[i] = static_cast<uint16_t>(0x20 + i);
  state.dacs[0x16] = 0x07;  // OSD CONTRAST, 4 bits
  state.dacs[0x17] = 0x05;  // RE-BLK, 4 bits
  state.dacs[0x1C] = 0x00;  // pedestal clamp, 1 bit
  for (int a = 0x70; a <= 0x7F; ++a) state.eeprom[a] = static_cast<uint8_t>(a - 0x30);
  for (int a = 0x80; a <= 0x8D; ++a) state.eeprom[a] = static_cast<uint8_t>(a - 0x50);
  for (int a = 0x90; a <= 0x93; ++a) state.eeprom[a] = static_cast<uint8_t>(a - 0x10);
  state.eeprom[0xA6] = 0x07;
  state.eeprom[0xA8] = 0xA5;
  return state;
}
