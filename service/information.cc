#include "service/information.h"

#include <cstdio>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "platform/console.h"
#include "shell/data_files.h"
#include "shell/screen_help.h"

namespace {

constexpr int NO_DAC = -1;

// A DAC line: the left column and, unless NO_DAC, the right one.
struct DacLine {
  const char* left;
  int left_dac;
  const char* right;
  int right_dac;
};

constexpr DacLine UPPER_DAC_LINES[] = {
    {"H.DRIVE +B   = %4x[HEX]", 12, "          H.DRIVE DUTY = %4x[HEX]\n", 7},
    {"H.SIZE       = %4x[HEX]", 10, "          V.SIZE       = %4x[HEX]\n", 6},
    {"H.POSITION   = %4x[HEX]", 5, "          V.POSITION   = %4x[HEX]\n", 0},
    {"V.PCC        = %4x[HEX]", 2, "\n", NO_DAC},
    {"V.PCC BALANCE= %4x[HEX]", 4, "          V.PCC CORNER = %4x[HEX]\n", 11},
    {"TRAPEZOID    = %4x[HEX]", 3, "          PARALLELOGRAM= %4x[HEX]\n", 1},
    {"ROTATION     = %4x[HEX]", 13, "          OSD CONTRAST = %4x[HEX]\n", 22},
    {"V.LIN(S)     = %4x[HEX]", 8, "          V.LIN(C)     = %4x[HEX]\n", 9},
    {"EHT          = %4x[HEX]", 17, "          ABL          = %4x[HEX]\n", 27},
};

constexpr DacLine CONTRAST_LINE = {"CONTRAST     = %4x[HEX]", 18,
                                   "          BRIGHTNESS   = %4x[HEX]\n", 16};

// The R, G, B lines: their DACs in the order printed.
struct ColourLine {
  const char* format;
  std::array<int, 3> dacs;
};

constexpr ColourLine COLOUR_LINES[] = {
    {"SUB-CONTRAST =  R :%4x  G :%4x  B :%4x \n", {19, 21, 20}},
    {"LOW-LIGHT    =  R :%4x  G :%4x  B :%4x \n", {24, 26, 25}},
};

// DACs 14 and 15 are the convergence or the moire controls.
constexpr int H_CONVERGENCE_DAC = 14;
constexpr int V_CONVERGENCE_DAC = 15;

constexpr const char* POWER_STATES[] = {"ON STATE ", "STAND BY ", "SUSPEND  ", "OFF STATE"};
constexpr const char* SYNC_TYPES[] = {"   Separate", "   Composite", "   SyncOnGreen", "   BUG!!!"};
constexpr const char* LANGUAGES[] = {"DEU    ", "FRA    ", "ENG    ", "ITA    ", "ESP    "};

constexpr int16_t TIMING_NOT_REGISTERED = 255;
constexpr int16_t FIRST_USER_PRESET = 8;
constexpr int16_t LAST_USER_PRESET = 20;

constexpr int COLOUR_FIELD_WIDTH = 15;

// One reading into its field; a given-up read is shown as its 0xFFFF.
void take(InformationReadings& r, bool stop_at_give_up, uint16_t& field, uint16_t command,
          uint16_t parameter) {
  if (stop_at_give_up && r.given_up) return;
  if (monitor_read(command, parameter, field) != 0) ++r.given_up;
}

bool bit(uint16_t value, int n) { return (value >> n) & 1; }

// Held in single precision as printed.
float frequency(double numerator, uint16_t count) {
  const uint16_t period = count & COUNT_MASK;
  if (period == 0) return 0.0f;
  return static_cast<float>(numerator / period);
}

void print_dac_line(const DacLine& line, const InformationReadings& r) {
  console_printf(line.left, r.dacs[line.left_dac]);
  if (line.right_dac == NO_DAC) {
    console_printf("%s", line.right);
  } else {
    console_printf(line.right, r.dacs[line.right_dac]);
  }
}

void print_convergence_line(const InformationReadings& r) {
  const unsigned h = r.dacs[H_CONVERGENCE_DAC];
  const unsigned v = r.dacs[V_CONVERGENCE_DAC];
  switch (information_dac_pair(r.status2)) {
    case InformationDacPair::convergence:
      console_printf("H.CONVERGENCE= %4x[HEX]    ", h);
      console_printf("      V.CONVERGENCE= %4x[HEX]  \n", v);
      break;
    case InformationDacPair::moire:
      console_printf(
          bit(r.status4, 1) ? "H.MOIRE      = %4x[HEX] ON " : "H.MOIRE      = %4x[HEX] OFF", h);
      console_printf(bit(r.status4, 2) ? "      V.MOIRE      = %4x[HEX] ON \n"
                                       : "      V.MOIRE      = %4x[HEX] OFF\n",
                     v);
      break;
    case InformationDacPair::hidden:
      console_write("\n");
      break;
  }
}

void print_colour_line(const InformationReadings& r) {
  console_write("COLOR   :");
  // Names may be up to 23 characters; the field keeps its 15 so the line stays aligned.
  put_padded(information_colour_name(r.status0), COLOUR_FIELD_WIDTH);
  console_write("VIDEO LEVEL:");
  console_write(information_video_level(r.status4));
  console_write("    Clamp pulse:");
  console_write(information_clamp_pulse(r.sync_status));
  console_write("\n");
}

void print_signal_line(InformationReadings& r) {
  console_write("DPMS    :");
  console_write(information_power_state(r.power_state));
  // The timing number is read only now, after the other readings.
  information_read_timing(r);
  console_write("\tSignal     :");
  console_write(information_timing(r.timing_number));
  console_write(information_connector(r.status4));
  console_write(information_sync_type(r.sync_status));
  console_write("\n");
}

void print_lock_line(const InformationReadings& r) {
  console_write("LOCK OUT:");
  console_write(information_lock_out(r.status4));
  console_write(information_lock(r.status4));
  console_write("\tLANGUAGE   :");
  console_write(information_language(r.status0));
  console_write("\n");
}

}  // namespace

void information_read_page(InformationReadings& r, bool stop) {
  take(r, stop, r.fh_count, FH_COUNT_READ, 0);
  take(r, stop, r.fv_count, FV_COUNT_READ, 0);
  for (uint8_t dac : INFORMATION_DAC_ORDER) take(r, stop, r.dacs[dac], DAC_READ, dac);
  take(r, stop, r.status0, STATUS_READ, 0);
  take(r, stop, r.status2, STATUS_READ, 2);
  take(r, stop, r.status4, STATUS_READ, 4);
  take(r, stop, r.power_state, IDENTITY_READ, POWER_STATE);
  take(r, stop, r.sync_status, SYNC_STATUS_READ, 0);
}

void information_read_timing(InformationReadings& r, bool stop) {
  take(r, stop, r.timing_number, TIMING_NUMBER_READ, 0);
}

InformationReadings information_read(bool stop_at_give_up) {
  InformationReadings r;
  information_read_page(r, stop_at_give_up);
  information_read_timing(r, stop_at_give_up);
  return r;
}

float information_fh_khz(uint16_t fh_count) { return frequency(FH_COUNT_NUMERATOR, fh_count); }
float information_fv_hz(uint16_t fv_count) { return frequency(FV_COUNT_NUMERATOR, fv_count); }

InformationDacPair information_dac_pair(uint16_t status2) {
  if (!bit(status2, 4)) return InformationDacPair::convergence;
  if (!bit(status2, 3)) return InformationDacPair::moire;
  return InformationDacPair::hidden;
}

const char* information_colour_name(uint16_t status0) {
  const int index = (status0 >> 4) & 7;
  return index < COLOUR_TEMP_COUNT ? colour_temp_names[index] : "";
}

const char* information_video_level(uint16_t status4) {
  return bit(status4, 0) ? "1.0Vpp  " : "0.7Vpp  ";
}

const char* information_clamp_pulse(uint16_t sync_status) {
  return bit(sync_status, 4) ? "sync backporch" : "sync front edge";
}

const char* information_power_state(uint16_t power_state) {
  return power_state < std::size(POWER_STATES) ? POWER_STATES[power_state] : "";
}

std::string information_timing(uint16_t timing_number) {
  const auto timing = static_cast<int16_t>(timing_number);
  char text[32] = "";
  if (timing == TIMING_NOT_REGISTERED) {
    std::snprintf(text, sizeof text, "NOT REGISTERED      ");
  } else if (timing < FIRST_USER_PRESET) {
    std::snprintf(text, sizeof text, "FACTORY PRESET %2d  ", timing);  // a given-up read: -1
  } else if (timing <= LAST_USER_PRESET) {
    std::snprintf(text, sizeof text, "USER PRESET %2d     ", timing - FIRST_USER_PRESET);
  }
  return text;
}

const char* information_connector(uint16_t status4) {
  return bit(status4, 3) ? " D-SUB" : " BNC  ";
}

const char* information_sync_type(uint16_t sync_status) {
  return SYNC_TYPES[(sync_status >> 2) & 3];
}

const char* information_lock_out(uint16_t status4) { return bit(status4, 5) ? "ON   " : "OFF  "; }
const char* information_lock(uint16_t status4) { return bit(status4, 4) ? "LOCK  " : "UNLOCK"; }

const char* information_language(uint16_t status0) {
  const int language = status0 & 7;
  return language < static_cast<int>(std::size(LANGUAGES)) ? LANGUAGES[language] : "";
}

void information_show() {
  console_write("<<  Information  >>\n\n");

  InformationReadings r;
  information_read_page(r);

  console_printf("fH freq.     = %5.1fkHz   %4x[HEX]     ", information_fh_khz(r.fh_count),
                 r.fh_count);
  console_write(bit(r.sync_status, 0) ? "[+]\n" : "[-]\n");
  console_printf("fV freq.     = %5.1f Hz   %4x[HEX]     ", information_fv_hz(r.fv_count),
                 r.fv_count);
  console_write(bit(r.sync_status, 1) ? "[+]\n" : "[-]\n");
  console_write("\n");

  for (const DacLine& line : UPPER_DAC_LINES) print_dac_line(line, r);
  print_convergence_line(r);
  print_dac_line(CONTRAST_LINE, r);
  for (const ColourLine& line : COLOUR_LINES) {
    console_printf(line.format, r.dacs[line.dacs[0]], r.dacs[line.dacs[1]], r.dacs[line.dacs[2]]);
  }
  console_write("\n");

  print_colour_line(r);
  print_signal_line(r);
  print_lock_line(r);
  console_write("\n");
  if (pc_type != 0) console_write("\n");  // one more empty line on the IBM PC
}

void information_loop() {
  for (;;) {
    screen_help_show(HelpScreen::information);
    information_show();
    console_write("    ( Continue .. CR  :  End .. anykey -> CR ) ");
    // End of input here ends the program: the line reader throws InputEnded.
    if (console_line_getc() == '\n') continue;  // the next page goes below this one
    console_discard_begun_line();
    return;
  }
}
