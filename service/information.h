// SPDX-License-Identifier: GPL-2.0-or-later
// The information page: input frequencies and sync, the adjustment DACs and
// the decoded monitor status, read afresh for every page. The readings and
// their decoding are plain functions too, for any way in without a screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/input_counts.h"

inline constexpr int INFORMATION_DAC_COUNT = 29;

// The DACs in the order the page reads them (DAC 23 and 28 are not shown).
inline constexpr std::array<uint8_t, 27> INFORMATION_DAC_ORDER = {
    12, 7,  10, 5,  6,  0,  2,  11, 4,  3,  1,  13, 8, 9,
    27, 18, 22, 16, 19, 21, 20, 24, 26, 25, 14, 15, 17};

// Where the page prints a DAC: a column of a two-column line, a line of its
// own, or the R, G or B field of a colour line.
enum class InformationPlace : uint8_t { left, right, alone, red, green, blue };

// The page pads a label to this many columns before its "=".
inline constexpr int INFORMATION_LABEL_COLUMNS = 13;

// One DAC reading of the page, for the page and for any way in without it.
struct InformationDac {
  const char* key;    // its name in JSON
  const char* label;  // as --info prints it; on a colour line the page shows it less " R"
  uint8_t dac;
  InformationPlace place;
};

// The page's DACs in the order printed, but for DACs 14 and 15, whose line
// stands at INFORMATION_DAC_PAIR_AT and whose names depend on status byte 2.
inline constexpr std::array<InformationDac, 25> INFORMATION_DACS = {{
    {"h_drive_b", "H.DRIVE +B", 12, InformationPlace::left},
    {"h_drive_duty", "H.DRIVE DUTY", 7, InformationPlace::right},
    {"h_size", "H.SIZE", 10, InformationPlace::left},
    {"v_size", "V.SIZE", 6, InformationPlace::right},
    {"h_position", "H.POSITION", 5, InformationPlace::left},
    {"v_position", "V.POSITION", 0, InformationPlace::right},
    {"v_pcc", "V.PCC", 2, InformationPlace::alone},
    {"v_pcc_balance", "V.PCC BALANCE", 4, InformationPlace::left},
    {"v_pcc_corner", "V.PCC CORNER", 11, InformationPlace::right},
    {"trapezoid", "TRAPEZOID", 3, InformationPlace::left},
    {"parallelogram", "PARALLELOGRAM", 1, InformationPlace::right},
    {"rotation", "ROTATION", 13, InformationPlace::left},
    {"osd_contrast", "OSD CONTRAST", 22, InformationPlace::right},
    {"v_lin_s", "V.LIN(S)", 8, InformationPlace::left},
    {"v_lin_c", "V.LIN(C)", 9, InformationPlace::right},
    {"eht", "EHT", 17, InformationPlace::left},
    {"abl", "ABL", 27, InformationPlace::right},
    {"contrast", "CONTRAST", 18, InformationPlace::left},
    {"brightness", "BRIGHTNESS", 16, InformationPlace::right},
    {"r_sub_contrast", "SUB-CONTRAST R", 19, InformationPlace::red},
    {"g_sub_contrast", "SUB-CONTRAST G", 21, InformationPlace::green},
    {"b_sub_contrast", "SUB-CONTRAST B", 20, InformationPlace::blue},
    {"r_low_light", "LOW-LIGHT R", 24, InformationPlace::red},
    {"g_low_light", "LOW-LIGHT G", 26, InformationPlace::green},
    {"b_low_light", "LOW-LIGHT B", 25, InformationPlace::blue},
}};
inline constexpr size_t INFORMATION_DAC_PAIR_AT = 17;  // after ABL

// DACs 14 and 15 as the line between ABL and CONTRAST names them.
inline constexpr std::array<InformationDac, 2> INFORMATION_CONVERGENCE_DACS = {{
    {"h_convergence", "H.CONVERGENCE", 14, InformationPlace::left},
    {"v_convergence", "V.CONVERGENCE", 15, InformationPlace::right},
}};
inline constexpr std::array<InformationDac, 2> INFORMATION_MOIRE_DACS = {{
    {"h_moire", "H.MOIRE", 14, InformationPlace::left},
    {"v_moire", "V.MOIRE", 15, InformationPlace::right},
}};

namespace information_check {
constexpr size_t length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}
// The page reads each DAC it shows once, and the places make whole lines
// whose labels fit the page's 13 columns.
constexpr bool tables_agree() {
  std::array<int, INFORMATION_DAC_COUNT> shown{};
  for (const InformationDac& d : INFORMATION_DACS) ++shown[d.dac];
  ++shown[INFORMATION_CONVERGENCE_DACS[0].dac];
  ++shown[INFORMATION_CONVERGENCE_DACS[1].dac];
  for (uint8_t dac : INFORMATION_DAC_ORDER) --shown[dac];
  for (int n : shown) {
    if (n != 0) return false;
  }
  for (size_t i = 0; i < INFORMATION_DACS.size(); ++i) {
    const InformationPlace place = INFORMATION_DACS[i].place;
    const InformationPlace before =
        i == 0 ? InformationPlace::alone : INFORMATION_DACS[i - 1].place;
    const bool line_ended = before == InformationPlace::alone ||
                            before == InformationPlace::right || before == InformationPlace::blue;
    const bool follows = (place == InformationPlace::right && before == InformationPlace::left) ||
                         (place == InformationPlace::green && before == InformationPlace::red) ||
                         (place == InformationPlace::blue && before == InformationPlace::green);
    if (line_ended != !follows) return false;
    const bool colour = place == InformationPlace::red || place == InformationPlace::green ||
                        place == InformationPlace::blue;
    const size_t letter = colour ? 2 : 0;  // " R", " G", " B"
    if (length(INFORMATION_DACS[i].label) > INFORMATION_LABEL_COLUMNS + letter) return false;
  }
  return INFORMATION_DACS[INFORMATION_DAC_PAIR_AT - 1].place == InformationPlace::right &&
         INFORMATION_DACS.back().place == InformationPlace::blue &&
         INFORMATION_CONVERGENCE_DACS[0].dac == INFORMATION_MOIRE_DACS[0].dac &&
         INFORMATION_CONVERGENCE_DACS[1].dac == INFORMATION_MOIRE_DACS[1].dac;
}
static_assert(tables_agree());
}  // namespace information_check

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
// Whether the moire control of DAC 14 (H) or 15 (V) is on, by status byte 4.
bool information_moire_on(uint16_t status4, uint8_t dac);
// The DACs the page shows for status byte 2, in its order: INFORMATION_DACS
// with the line of DACs 14 and 15 in its place, unless that line is hidden.
std::vector<InformationDac> information_dacs_shown(uint16_t status2);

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
