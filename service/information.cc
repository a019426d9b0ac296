// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/information.h"

#include <cstdio>
#include <string_view>

#include "console/screen.h"
#include "link/commands.h"
#include "link/link.h"
#include "shell/data_files.h"
#include "shell/pc_type.h"
#include "shell/screen_help.h"
#include "terminal/console.h"

namespace {

// Where the right column starts, after a left cell.
constexpr const char* RIGHT_COLUMN_GAP = "          ";
// Where the right column starts after a cell and its 4-character note.
constexpr const char* PAIR_LINE_GAP = "      ";
constexpr int MOIRE_ON_BIT[] = {1, 2};  // of status byte 4, for DACs 14 and 15

// Indexed by the power state reading. The names are blank-padded to one width, so the text after
// them does not shift.
constexpr const char* POWER_STATES[] = {"ON STATE ", "STAND BY ", "SUSPEND  ", "OFF STATE"};
// Four entries cover each value of the two-bit field that picks one, so information_sync_type
// needs no range check.
constexpr const char* SYNC_TYPES[] = {"   Separate", "   Composite", "   SyncOnGreen", "   BUG!!!"};
constexpr const char* LANGUAGES[] = {"DEU    ", "FRA    ", "ENG    ", "ITA    ", "ESP    "};

constexpr int16_t TIMING_NOT_REGISTERED = 255;
constexpr int16_t FIRST_USER_PRESET = 8;
constexpr int16_t LAST_USER_PRESET = 20;

constexpr int COLOUR_FIELD_WIDTH = 15;

// One reading into its field; a given-up read is shown as its 0xFFFF.
void take(InformationReadings& r, bool stop_at_give_up, uint16_t& field, uint16_t command,
          uint16_t parameter) {
  // With stop_at_give_up the first failure ends the link traffic: later fields keep what they
  // held, and the count stays at 1. The count lives in r, so the stop carries over from the page
  // readings to the timing reading.
  if (stop_at_give_up && r.given_up) return;
  if (monitor_read(command, parameter, field) != 0) ++r.given_up;
}

bool bit(uint16_t value, int n) { return (value >> n) & 1; }

// Held in single precision as printed.
float frequency(double numerator, uint16_t count) {
  // Only the masked bits are the period. A count of 0xFFFF therefore divides by COUNT_MASK itself
  // and still gives a number, not zero.
  const uint16_t period = count & COUNT_MASK;
  // A zero period would divide by zero; it is shown as 0.0 instead.
  if (period == 0) return 0.0f;
  return static_cast<float>(numerator / period);
}

void print_cell(const InformationDac& dac, const InformationReadings& r) {
  // The value is looked up by DAC number, not by the entry's position in the table.
  console_printf("%-*s= %4x[HEX]", INFORMATION_LABEL_COLUMNS, dac.label, r.dacs[dac.dac]);
}

// The place decides the line layout: left and right share one line, and red, green and blue share
// another. Only right, alone and blue end a line, so the table must list the entries of a shared
// line one after the other, in that order.
void print_dac(const InformationDac& dac, const InformationReadings& r) {
  const std::string_view label = dac.label;
  const unsigned value = r.dacs[dac.dac];
  switch (dac.place) {
    case InformationPlace::left:
      print_cell(dac, r);
      break;
    case InformationPlace::right:
      console_write(RIGHT_COLUMN_GAP);
      print_cell(dac, r);
      console_write("\n");
      break;
    case InformationPlace::alone:
      print_cell(dac, r);
      console_write("\n");
      break;
    case InformationPlace::red:
      // The colour line's name is the labels' common part, "SUB-CONTRAST R" less " R".
      console_printf("%-*.*s=", INFORMATION_LABEL_COLUMNS, static_cast<int>(label.size() - 2),
                     dac.label);
      // Red has written the line's name and now needs its own value cell, which has the same form
      // as green's.
      [[fallthrough]];
    case InformationPlace::green:
      console_printf("  %c :%4x", label.back(), value);
      break;
    case InformationPlace::blue:
      console_printf("  %c :%4x \n", label.back(), value);
      break;
  }
}

// The line of DACs 14 and 15: each cell followed by a 4-character note.
void print_pair(const std::array<InformationDac, 2>& pair, const InformationReadings& r,
                const char* h_note, const char* v_note) {
  print_cell(pair[0], r);
  console_write(h_note);
  console_write(PAIR_LINE_GAP);
  print_cell(pair[1], r);
  console_write(v_note);
  console_write("\n");
}

// Both answers are four characters long, the note width print_pair's layout counts on.
const char* moire_note(const InformationReadings& r, const InformationDac& dac) {
  return information_moire_on(r.status4, dac.dac) ? " ON " : " OFF";
}

void print_convergence_line(const InformationReadings& r) {
  switch (information_dac_pair(r.status2)) {
    case InformationDacPair::convergence:
      // The second note is two blanks only: the line ends there.
      print_pair(INFORMATION_CONVERGENCE_DACS, r, "    ", "  ");
      break;
    case InformationDacPair::moire:
      print_pair(INFORMATION_MOIRE_DACS, r, moire_note(r, INFORMATION_MOIRE_DACS[0]),
                 moire_note(r, INFORMATION_MOIRE_DACS[1]));
      break;
    case InformationDacPair::hidden:
      // The line is kept, empty, so the rows below stay where they are in the other two cases.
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

// Takes r as non-const because it fills in timing_number halfway through the line; the other
// fields must have been read before.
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

// The order of the calls is the order of the requests on the link. The timing number is left out,
// so that the screen can ask for it later, while printing.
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

// Takes the same readings in the same order as the screen, but with nothing printed between the
// page and the timing number.
InformationReadings information_read(bool stop_at_give_up) {
  InformationReadings r;
  information_read_page(r, stop_at_give_up);
  information_read_timing(r, stop_at_give_up);
  return r;
}

float information_fh_khz(uint16_t fh_count) { return frequency(FH_COUNT_NUMERATOR, fh_count); }
float information_fv_hz(uint16_t fv_count) { return frequency(FV_COUNT_NUMERATOR, fv_count); }

// Bit 4 is tested first, and bit 3 counts only when bit 4 is set: 0x08 gives convergence, 0x10
// moire and 0x18 hidden. A reading of 0xFFFF is hidden too.
InformationDacPair information_dac_pair(uint16_t status2) {
  if (!bit(status2, 4)) return InformationDacPair::convergence;
  if (!bit(status2, 3)) return InformationDacPair::moire;
  return InformationDacPair::hidden;
}

bool information_moire_on(uint16_t status4, uint8_t dac) {
  // A DAC below the first moire one gives a negative difference, which wraps to a huge size_t and
  // fails the range test like one that is too high. DAC 14 gives 0 and so bit 1, DAC 15 gives 1
  // and so bit 2.
  const size_t which = dac - INFORMATION_MOIRE_DACS[0].dac;
  return which < std::size(MOIRE_ON_BIT) && bit(status4, MOIRE_ON_BIT[which]);
}

// Builds the list in the order information_show prints it, with the selected pair put in before
// the entry at INFORMATION_DAC_PAIR_AT. A change to the order there must be made here as well.
std::vector<InformationDac> information_dacs_shown(uint16_t status2) {
  std::vector<InformationDac> dacs(INFORMATION_DACS.begin(), INFORMATION_DACS.end());
  // An insert into the vector invalidates this iterator; each case uses it once at most.
  const auto at = dacs.begin() + INFORMATION_DAC_PAIR_AT;
  switch (information_dac_pair(status2)) {
    case InformationDacPair::convergence:
      dacs.insert(at, INFORMATION_CONVERGENCE_DACS.begin(), INFORMATION_CONVERGENCE_DACS.end());
      break;
    case InformationDacPair::moire:
      dacs.insert(at, INFORMATION_MOIRE_DACS.begin(), INFORMATION_MOIRE_DACS.end());
      break;
    case InformationDacPair::hidden:
      break;
  }
  return dacs;
}

const char* information_colour_name(uint16_t status0) {
  // Bits 4 to 6 hold the index: 0x35 gives 3. It can reach 7, so it is checked against the number
  // of names, and one beyond them shows as blank.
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
  // The whole word is compared, not just its low bits, so 0xFFFF gives an empty text and not "OFF
  // STATE".
  return power_state < std::size(POWER_STATES) ? POWER_STATES[power_state] : "";
}

std::string information_timing(uint16_t timing_number) {
  // Read as signed, so 0xFFFF becomes -1 and falls under the factory presets. Numbers from 21 to
  // 254, and those above 255, match no branch and leave the text empty.
  const auto timing = static_cast<int16_t>(timing_number);
  char text[32] = "";
  if (timing == TIMING_NOT_REGISTERED) {
    std::snprintf(text, sizeof text, "NOT REGISTERED      ");
  } else if (timing < FIRST_USER_PRESET) {
    std::snprintf(text, sizeof text, "FACTORY PRESET %2d  ", timing);  // a given-up read: -1
  } else if (timing <= LAST_USER_PRESET) {
    // User presets are counted from zero on screen: timing 8 prints as 0, timing 20 as 12.
    std::snprintf(text, sizeof text, "USER PRESET %2d     ", timing - FIRST_USER_PRESET);
  }
  return text;
}

const char* information_connector(uint16_t status4) {
  return bit(status4, 3) ? " D-SUB" : " BNC  ";
}

const char* information_sync_type(uint16_t sync_status) {
  // Bits 2 and 3 select the name: 0x04 gives 1, composite. Both bits set, as in 0xFFFF, gives the
  // "BUG!!!" entry.
  return SYNC_TYPES[(sync_status >> 2) & 3];
}

const char* information_lock_out(uint16_t status4) { return bit(status4, 5) ? "ON   " : "OFF  "; }
const char* information_lock(uint16_t status4) { return bit(status4, 4) ? "LOCK  " : "UNLOCK"; }

const char* information_language(uint16_t status0) {
  // Three bits allow 0 to 7 but there are five names, so 5, 6 and 7 show as blank.
  const int language = status0 & 7;
  return language < static_cast<int>(std::size(LANGUAGES)) ? LANGUAGES[language] : "";
}

void information_show() {
  console_write("<<  Information  >>\n\n");

  InformationReadings r;
  // Must come before the printing below: even the first line needs a later reading, the sync
  // status, for its sign.
  information_read_page(r);

  console_printf("fH freq.     = %5.1fkHz   %4x[HEX]     ", information_fh_khz(r.fh_count),
                 r.fh_count);
  // Bit 0 of the sync status is the sign for fH, bit 1 the one for fV.
  console_write(bit(r.sync_status, 0) ? "[+]\n" : "[-]\n");
  console_printf("fV freq.     = %5.1f Hz   %4x[HEX]     ", information_fv_hz(r.fv_count),
                 r.fv_count);
  console_write(bit(r.sync_status, 1) ? "[+]\n" : "[-]\n");
  console_write("\n");

  for (size_t i = 0; i < INFORMATION_DACS.size(); ++i) {
    // The pair is not part of INFORMATION_DACS, so its line is slipped in just before this entry.
    if (i == INFORMATION_DAC_PAIR_AT) print_convergence_line(r);
    print_dac(INFORMATION_DACS[i], r);
  }
  console_write("\n");

  print_colour_line(r);
  print_signal_line(r);
  print_lock_line(r);
  console_write("\n");
  // One more empty line on the IBM PC.
  if (pc_type_settled() != PcType::pc9801) console_write("\n");
}

void information_loop() {
  for (;;) {
    screen_help_show(HelpScreen::information);
    information_show();
    console_write("    ( Continue .. CR  :  End .. anykey -> CR ) ");
    // End of input here ends the program: the line reader throws InputEnded.
    if (console_line_getc() == '\n') continue;  // the next page goes below this one
    // The first character has been taken, but the rest of the typed line still waits. Dropping it
    // keeps, for example, the Enter after a "q" from answering the next prompt.
    console_discard_begun_line();
    return;
  }
}
