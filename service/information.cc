#include "service/information.h"

#include <array>
#include <cstdint>

#include "console/screen.h"
#include "link/link.h"
#include "platform/console.h"
#include "shell/data_files.h"

namespace {

constexpr uint16_t DAC_READ = 0x50;
constexpr uint16_t STATUS_READ = 0x55;
constexpr uint16_t IDENTITY_READ = 0x56;
constexpr uint16_t POWER_STATE = 1;  // parameter of IDENTITY_READ
constexpr uint16_t TIMING_NUMBER_READ = 0x57;
constexpr uint16_t FH_COUNT_READ = 0x58;
constexpr uint16_t FV_COUNT_READ = 0x59;
constexpr uint16_t SYNC_STATUS_READ = 0x5A;

constexpr int DAC_COUNT = 29;

// The DACs in the order the page reads them (DAC 23 and 28 are not shown).
constexpr std::array<uint8_t, 27> DAC_READ_ORDER = {12, 7,  10, 5,  6,  0,  2,  11, 4,
                                                    3,  1,  13, 8,  9,  27, 18, 22, 16,
                                                    19, 21, 20, 24, 26, 25, 14, 15, 17};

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

struct Readings {
  uint16_t fh_count = 0;
  uint16_t fv_count = 0;
  std::array<uint16_t, DAC_COUNT> dacs{};
  uint16_t status0 = 0;
  uint16_t status2 = 0;
  uint16_t status4 = 0;
  uint16_t power_state = 0;
  uint16_t sync_status = 0;
};

uint16_t read(uint16_t command, uint16_t parameter) {
  uint16_t value = 0;
  monitor_read(command, parameter, value);  // a given-up read is shown as its 0xFFFF
  return value;
}

bool bit(uint16_t value, int n) { return (value >> n) & 1; }

// Bit 15 takes no part in the frequency; held in single precision as printed.
float frequency(double numerator, uint16_t count) {
  const uint16_t period = count & 0x7FFF;
  if (period == 0) return 0.0f;
  return static_cast<float>(numerator / period);
}

void print_dac_line(const DacLine& line, const Readings& r) {
  console_printf(line.left, r.dacs[line.left_dac]);
  if (line.right_dac == NO_DAC) {
    console_printf("%s", line.right);
  } else {
    console_printf(line.right, r.dacs[line.right_dac]);
  }
}

void print_convergence_line(const Readings& r) {
  const unsigned h = r.dacs[H_CONVERGENCE_DAC];
  const unsigned v = r.dacs[V_CONVERGENCE_DAC];
  if (!bit(r.status2, 4)) {
    console_printf("H.CONVERGENCE= %4x[HEX]    ", h);
    console_printf("      V.CONVERGENCE= %4x[HEX]  \n", v);
  } else if (!bit(r.status2, 3)) {
    console_printf(
        bit(r.status4, 1) ? "H.MOIRE      = %4x[HEX] ON " : "H.MOIRE      = %4x[HEX] OFF", h);
    console_printf(bit(r.status4, 2) ? "      V.MOIRE      = %4x[HEX] ON \n"
                                     : "      V.MOIRE      = %4x[HEX] OFF\n",
                   v);
  } else {
    console_write("\n");
  }
}

void print_colour_line(const Readings& r) {
  const int index = (r.status0 >> 4) & 7;
  console_write("COLOR   :");
  // Names may be up to 23 characters; the field keeps its 15 so the line stays aligned.
  put_padded(index < COLOUR_TEMP_COUNT ? colour_temp_names[index] : "", COLOUR_FIELD_WIDTH);
  console_write("VIDEO LEVEL:");
  console_write(bit(r.status4, 0) ? "1.0Vpp  " : "0.7Vpp  ");
  console_write("    Clamp pulse:");
  console_write(bit(r.sync_status, 4) ? "sync backporch" : "sync front edge");
  console_write("\n");
}

void print_timing(int16_t timing) {
  if (timing == TIMING_NOT_REGISTERED) {
    console_write("NOT REGISTERED      ");
  } else if (timing < FIRST_USER_PRESET) {
    console_printf("FACTORY PRESET %2d  ", timing);  // a given-up read shows -1 here
  } else if (timing <= LAST_USER_PRESET) {
    console_printf("USER PRESET %2d     ", timing - FIRST_USER_PRESET);
  }
}

void print_signal_line(const Readings& r) {
  console_write("DPMS    :");
  if (r.power_state < std::size(POWER_STATES)) console_write(POWER_STATES[r.power_state]);
  // The timing number is read only now, after the other readings.
  const auto timing = static_cast<int16_t>(read(TIMING_NUMBER_READ, 0));
  console_write("\tSignal     :");
  print_timing(timing);
  console_write(bit(r.status4, 3) ? " D-SUB" : " BNC  ");
  console_write(SYNC_TYPES[(r.sync_status >> 2) & 3]);
  console_write("\n");
}

void print_lock_line(const Readings& r) {
  console_write("LOCK OUT:");
  console_write(bit(r.status4, 5) ? "ON   " : "OFF  ");
  console_write(bit(r.status4, 4) ? "LOCK  " : "UNLOCK");
  console_write("\tLANGUAGE   :");
  const int language = r.status0 & 7;
  if (language < static_cast<int>(std::size(LANGUAGES))) console_write(LANGUAGES[language]);
  console_write("\n");
}

}  // namespace

void information_show() {
  console_write("<<  Information  >>\n\n");

  Readings r;
  r.fh_count = read(FH_COUNT_READ, 0);
  r.fv_count = read(FV_COUNT_READ, 0);
  for (uint8_t dac : DAC_READ_ORDER) r.dacs[dac] = read(DAC_READ, dac);
  r.status0 = read(STATUS_READ, 0);
  r.status2 = read(STATUS_READ, 2);
  r.status4 = read(STATUS_READ, 4);
  r.power_state = read(IDENTITY_READ, POWER_STATE);
  r.sync_status = read(SYNC_STATUS_READ, 0);

  console_printf("fH freq.     = %5.1fkHz   %4x[HEX]     ",
                 frequency(FH_COUNT_NUMERATOR, r.fh_count), r.fh_count);
  console_write(bit(r.sync_status, 0) ? "[+]\n" : "[-]\n");
  console_printf("fV freq.     = %5.1f Hz   %4x[HEX]     ",
                 frequency(FV_COUNT_NUMERATOR, r.fv_count), r.fv_count);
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
    information_show();
    console_write("    ( Continue .. CR  :  End .. anykey -> CR ) ");
    // End of input here ends the program: the line reader throws InputEnded.
    if (console_line_getc() == '\n') continue;  // the next page goes below this one
    console_discard_begun_line();
    return;
  }
}
