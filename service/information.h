// The information page: input frequencies and sync, the adjustment DACs and
// the decoded monitor status, read afresh for every page. The readings and
// their decoding are plain functions too, for any way in without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/input_counts.h"

inline constexpr int INFORMATION_DAC_COUNT = 29;

// The DACs in the order the page reads them (DAC 23 and 28 are not shown).
inline constexpr std::array<uint8_t, 27> INFORMATION_DAC_ORDER = {
    12, 7,  10, 5,  6,  0,  2,  11, 4,  3,  1,  13, 8, 9,
    27, 18, 22, 16, 19, 21, 20, 24, 26, 25, 14, 15, 17};

// One page's readings; a reading the link gave up on holds 0xFFFF.
struct InformationReadings {
  uint16_t fh_count = 0;
  uint16_t fv_count = 0;
  std::array<uint16_t, INFORMATION_DAC_COUNT> dacs{};  // by DAC number
  uint16_t status0 = 0;
  uint16_t status2 = 0;
  uint16_t status4 = 0;
  uint16_t power_state = 0;
  uint16_t sync_status = 0;
  uint16_t timing_number = 0;
  int given_up = 0;  // readings the link gave up on
};

// The readings the page takes before its first line, in its order: all but
// the timing number, which it reads only when it comes to print it. With
// stop_at_give_up no reading is taken after one the link gave up on (the
// rest stay 0).
void information_read_page(InformationReadings& readings, bool stop_at_give_up = false);
void information_read_timing(InformationReadings& readings, bool stop_at_give_up = false);
// Everything, in the page's order.
InformationReadings information_read(bool stop_at_give_up = false);

// Bit 15 takes no part in the frequency; a count of 0 in the low 15 bits gives 0.0.
float information_fh_khz(uint16_t fh_count);
float information_fv_hz(uint16_t fv_count);

// What the line of DACs 14 and 15 shows, by status byte 2 bits 4 and 3.
enum class InformationDacPair { convergence, moire, hidden };
InformationDacPair information_dac_pair(uint16_t status2);

// The decoded fields exactly as the page prints them, fixed widths kept; ""
// where the page prints nothing.
const char* information_colour_name(uint16_t status0);  // from colour_temp_names
const char* information_video_level(uint16_t status4);
const char* information_clamp_pulse(uint16_t sync_status);
const char* information_power_state(uint16_t power_state);
std::string information_timing(uint16_t timing_number);
const char* information_connector(uint16_t status4);
const char* information_sync_type(uint16_t sync_status);
const char* information_lock_out(uint16_t status4);
const char* information_lock(uint16_t status4);
const char* information_language(uint16_t status0);

// Main-menu entry: pages until a line other than Enter alone.
void information_loop();
// Reads the monitor and prints one page.
void information_show();
