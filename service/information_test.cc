// SPDX-License-Identifier: GPL-2.0-or-later
#include "service/information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/link.h"
#include "shell/data_files.h"
#include "tests/support/run_binary.h"
#include "tests/support/screen_session.h"
#include "tests/support/script_keys.h"
#include "tests/support/text.h"

namespace {

// Must match the loop's prompt to the last space: the tests compare it with the end of the screen
// and join it directly to a page's closing newlines, so a change of wording there has to be made
// here too.
const std::string PROMPT = "    ( Continue .. CR  :  End .. anykey -> CR ) ";
using term_key::DOWN;

// A monitor whose every reading on the page is distinct.
SimState distinct_state() {
  // Every test starts from this state and changes only the fields it checks, so a new value here
  // alters the expected text of many tests. Each DAC holds 0x40 plus its number, so a value
  // printed beside the wrong label shows up: DAC 12 must read 4c beside H.DRIVE +B.
  SimState s = sim_factory_default();
  for (int i = 0; i < SIM_DAC_COUNT; ++i) s.dacs[i] = static_cast<uint16_t>(0x40 + i);
  s.dacs[10] = 0x24A;  // H.SIZE is 10 bits wide
  s.dacs[22] = 0x9;    // OSD CONTRAST, 4 bits
  s.dacs[23] = 0x5;    // RE-BLK, 4 bits
  s.dacs[28] = 1;      // pedestal clamp, 1 bit
  s.fh_count = {4000};
  s.fv_count = {16667};
  s.sync_status = 0x13;  // both polarities positive, separate sync, back porch clamp
  // Byte 0 holds the colour index in its high nibble and the language in its low bits, so 0x21
  // gives colour 2 (6500K) and language 1 (FRA). Byte 4 is 0x19: bit 0 is the 1.0Vpp level, bit 3
  // D-SUB, bit 4 LOCK, and the clear bit 5 leaves LOCK OUT off. Byte 2 is 0, which selects the
  // convergence line.
  s.status = {0x21, 0, 0, 0, 0x19};
  s.power_state = 1;
  s.timing_number = {3};
  return s;
}

// The names sit in a global table that the page reads while printing, so they must be set before
// the page runs. A test that changes one has to put the defaults back for the tests after it.
void set_default_colour_names() {
  const char* names[COLOUR_TEMP_COUNT] = {"9300K+8", "7500K", "6500K", "9300K+27", "USER"};
  for (int i = 0; i < COLOUR_TEMP_COUNT; ++i) std::strcpy(colour_temp_names[i], names[i]);
}

// The state is taken by value, so a caller can reuse its own copy for several pages. The input is
// empty because a page by itself waits for no key; only the loop prompts.
std::string one_page(SimState state, PcType pc = PcType::com1) {
  set_default_colour_names();
  ScreenSession session(std::move(state), pc);
  session.run("", information_show);
  return session.screen();
}

// The text of the line that starts with prefix (without its "\n").
std::string line_of(const std::string& page, const std::string& prefix) {
  // Finds the first occurrence anywhere, not only at the start of a line, so a prefix must be
  // unique up to its own line: "CONTRAST" alone would match inside OSD CONTRAST. A missing prefix
  // returns a marker that shows in the failed comparison. Text with no newline after it is
  // returned to its end.
  size_t at = page.find(prefix);
  if (at == std::string::npos) return "<missing " + prefix + ">";
  return page.substr(at, page.find('\n', at) - at);
}

TEST(InformationShow, PrintsEveryLineOfThePage) {
  // Written out in full, so that paddings, tabs and trailing spaces are checked as well. The last
  // newline belongs to the IBM PC page, which is the default of one_page().
  const std::string expected =
      "<<  Information  >>\n\n"
      "fH freq.     =  64.0kHz    fa0[HEX]     [+]\n"
      "fV freq.     =  60.0 Hz   411b[HEX]     [+]\n"
      "\n"
      "H.DRIVE +B   =   4c[HEX]          H.DRIVE DUTY =   47[HEX]\n"
      "H.SIZE       =  24a[HEX]          V.SIZE       =   46[HEX]\n"
      "H.POSITION   =   45[HEX]          V.POSITION   =   40[HEX]\n"
      "V.PCC        =   42[HEX]\n"
      "V.PCC BALANCE=   44[HEX]          V.PCC CORNER =   4b[HEX]\n"
      "TRAPEZOID    =   43[HEX]          PARALLELOGRAM=   41[HEX]\n"
      "ROTATION     =   4d[HEX]          OSD CONTRAST =    9[HEX]\n"
      "V.LIN(S)     =   48[HEX]          V.LIN(C)     =   49[HEX]\n"
      "EHT          =   51[HEX]          ABL          =   5b[HEX]\n"
      "H.CONVERGENCE=   4e[HEX]          V.CONVERGENCE=   4f[HEX]  \n"
      "CONTRAST     =   52[HEX]          BRIGHTNESS   =   50[HEX]\n"
      "SUB-CONTRAST =  R :  53  G :  55  B :  54 \n"
      "LOW-LIGHT    =  R :  58  G :  5a  B :  59 \n"
      "\n"
      "COLOR   :6500K          VIDEO LEVEL:1.0Vpp      Clamp pulse:sync backporch\n"
      "DPMS    :STAND BY \tSignal     :FACTORY PRESET  3   D-SUB   Separate\n"
      "LOCK OUT:OFF  LOCK  \tLANGUAGE   :FRA    \n"
      "\n"
      "\n";
  EXPECT_EQ(one_page(distinct_state()), expected);
}

TEST(InformationShow, ReadsInTheOrderOfThePage) {
  set_default_colour_names();
  ScreenSession session(distinct_state());
  session.run("", information_show);
  std::vector<std::string> reads;
  // Characters 2 to 6 of a read line are the command and its index in hex, such as "50 0c" for DAC
  // 12; the value read is left out.
  for (const auto& line : trace_lines(session.trace(), "R ")) reads.push_back(line.substr(2, 5));
  std::vector<std::string> expected = {"58 00", "59 00"};
  // Spelled out again rather than taken from INFORMATION_DAC_ORDER, so a change to that table
  // fails here. The order differs from the printed one: DAC 5 is read before DAC 6, but V.SIZE (6)
  // is printed before H.POSITION (5).
  for (int dac : {12, 7,  10, 5,  6,  0,  2,  11, 4,  3,  1,  13, 8, 9,
                  27, 18, 22, 16, 19, 21, 20, 24, 26, 25, 14, 15, 17}) {
    char text[8];
    std::snprintf(text, sizeof text, "50 %02x", dac);
    expected.push_back(text);
  }
  // Status bytes 0, 2 and 4 come first and the timing number (57) last, since the page reads that
  // one only when it comes to print it. Two counts, 27 DACs and these six make 35 readings.
  for (const char* more : {"55 00", "55 02", "55 04", "56 01", "5a 00", "57 00"}) {
    expected.push_back(more);
  }
  EXPECT_EQ(reads, expected);
  // Showing the page must not write anything to the monitor.
  EXPECT_TRUE(trace_lines(session.trace(), "W ").empty());
}

struct CountCase {
  uint16_t fh, fv;
  const char* fh_line;
  const char* fv_line;
};

TEST(InformationShow, FrequenciesFromTheCountsWithBit15Cleared) {
  // The expected texts fit 256000 / count in kHz and 1000000 / count in Hz: 256000 / 4000 = 64.0.
  // 0x8FA0 less bit 15 is 4000 again, though the hex field shows the raw count. 0x8000 leaves 0,
  // which prints 0.0 instead of dividing. 0xFFFF leaves 32767, giving 7.8 and 30.5. A count of 1
  // gives a number wider than its field, which pushes the rest of the line to the right.
  const CountCase cases[] = {
      {4000, 16667, "fH freq.     =  64.0kHz    fa0[HEX]     [+]",
       "fV freq.     =  60.0 Hz   411b[HEX]     [+]"},
      {0x8FA0, 0x8000, "fH freq.     =  64.0kHz   8fa0[HEX]     [+]",
       "fV freq.     =   0.0 Hz   8000[HEX]     [+]"},
      {0xFFFF, 0xFFFF, "fH freq.     =   7.8kHz   ffff[HEX]     [+]",
       "fV freq.     =  30.5 Hz   ffff[HEX]     [+]"},
      {0, 1, "fH freq.     =   0.0kHz      0[HEX]     [+]",
       "fV freq.     = 1000000.0 Hz      1[HEX]     [+]"},
  };
  for (const auto& c : cases) {
    SimState s = distinct_state();
    s.fh_count = {c.fh};
    s.fv_count = {c.fv};
    const std::string page = one_page(s);
    EXPECT_EQ(line_of(page, "fH freq."), c.fh_line);
    EXPECT_EQ(line_of(page, "fV freq."), c.fv_line);
  }
}

TEST(InformationShow, SyncPolaritiesClampAndSyncType) {
  struct Case {
    uint16_t sync;
    const char* polarities;  // fH then fV
    const char* clamp;
    const char* type;
  };
  // Bit 0 is the fH polarity, bit 1 the fV polarity, bits 2 and 3 the sync type and bit 4 the
  // clamp. So 0x05 is fH positive with type 1 (Composite), 0x0A is fV positive with type 2
  // (SyncOnGreen), and 0x1C is both negative, back porch, with type 3, which has no name of its
  // own.
  const Case cases[] = {
      {0x00, "--", "sync front edge", "   Separate"},
      {0x05, "+-", "sync front edge", "   Composite"},
      {0x0A, "-+", "sync front edge", "   SyncOnGreen"},
      {0x1C, "--", "sync backporch", "   BUG!!!"},
  };
  for (const auto& c : cases) {
    SimState s = distinct_state();
    s.sync_status = c.sync;
    const std::string page = one_page(s);
    // The polarity bracket starts at column 40 as long as the frequency fits its field.
    EXPECT_EQ(line_of(page, "fH freq.").substr(40), std::string("[") + c.polarities[0] + "]");
    EXPECT_EQ(line_of(page, "fV freq.").substr(40), std::string("[") + c.polarities[1] + "]");
    EXPECT_EQ(line_of(page, "COLOR").substr(line_of(page, "COLOR").find("Clamp pulse:") + 12),
              c.clamp);
    const std::string signal = line_of(page, "DPMS");
    EXPECT_EQ(signal.substr(signal.size() - std::strlen(c.type)), c.type);
  }
}

TEST(InformationShow, TimingNumberTexts) {
  struct Case {
    uint16_t number;
    const char* text;
  };
  // 0 to 7 are factory presets and 8 to 20 are user presets counted from 0, so 20 prints as 12.
  // 255 means not registered and 21 to 254 print nothing. 0xFFFF, the value of a reading given up
  // on, takes the factory format as a signed -1.
  const Case cases[] = {
      {255, "NOT REGISTERED      "},
      {7, "FACTORY PRESET  7  "},
      {0, "FACTORY PRESET  0  "},
      {8, "USER PRESET  0     "},
      {20, "USER PRESET 12     "},
      {21, ""},
      {254, ""},
      {0xFFFF, "FACTORY PRESET -1  "},
  };
  for (const auto& c : cases) {
    SimState s = distinct_state();
    s.timing_number = {c.number};
    EXPECT_EQ(line_of(one_page(s), "DPMS"),
              std::string("DPMS    :STAND BY \tSignal     :") + c.text + " D-SUB   Separate")
        << c.number;
  }
}

TEST(InformationShow, GivenUpTimingReadShowsTheFactoryFormatWithMinusOne) {
  SimState s = distinct_state();
  // Only command 0x57 fails, so the rest of the page reads normally and the bell can come from the
  // timing number alone.
  s.faults.fail_on = {{0x57, 0, 10}};
  set_default_colour_names();
  ScreenSession session(s);
  session.run("c", information_show);  // give up at the bell
  // The bell comes after the DPMS field: the timing number is read last.
  EXPECT_EQ(line_of(session.screen(), "DPMS"),
            "DPMS    :STAND BY \a\tSignal     :FACTORY PRESET -1   D-SUB   Separate");
  EXPECT_EQ(trace_lines(session.trace(), "R 57 00 ffff gave-up").size(), 1u);
}

TEST(InformationShow, EveryReadingGivenUpIsShownAndDecodedAsFfff) {
  SimState s = distinct_state();
  // Each reading uses up LINK_ATTEMPTS exchanges before the bell asks what to do, and the run
  // below answers each bell with one "c". A reading added to the page changes both 35s and the
  // bell count at the end.
  s.faults.fail_exchanges = 35 * LINK_ATTEMPTS;  // every reading of the page
  set_default_colour_names();
  ScreenSession session(s);
  session.run(std::string(35, 'c'), information_show);
  std::string page = session.screen();
  // The bells land in the middle of the printed lines, so they are taken out before the page is
  // compared.
  std::erase(page, '\a');
  EXPECT_EQ(page,
            "<<  Information  >>\n\n"
            "fH freq.     =   7.8kHz   ffff[HEX]     [+]\n"
            "fV freq.     =  30.5 Hz   ffff[HEX]     [+]\n"
            "\n"
            "H.DRIVE +B   = ffff[HEX]          H.DRIVE DUTY = ffff[HEX]\n"
            "H.SIZE       = ffff[HEX]          V.SIZE       = ffff[HEX]\n"
            "H.POSITION   = ffff[HEX]          V.POSITION   = ffff[HEX]\n"
            "V.PCC        = ffff[HEX]\n"
            "V.PCC BALANCE= ffff[HEX]          V.PCC CORNER = ffff[HEX]\n"
            "TRAPEZOID    = ffff[HEX]          PARALLELOGRAM= ffff[HEX]\n"
            "ROTATION     = ffff[HEX]          OSD CONTRAST = ffff[HEX]\n"
            "V.LIN(S)     = ffff[HEX]          V.LIN(C)     = ffff[HEX]\n"
            "EHT          = ffff[HEX]          ABL          = ffff[HEX]\n"
            "\n"  // status byte 2 bits 4 and 3 both count as set
            "CONTRAST     = ffff[HEX]          BRIGHTNESS   = ffff[HEX]\n"
            "SUB-CONTRAST =  R :ffff  G :ffff  B :ffff \n"
            "LOW-LIGHT    =  R :ffff  G :ffff  B :ffff \n"
            "\n"
            "COLOR   :               VIDEO LEVEL:1.0Vpp      Clamp pulse:sync backporch\n"
            "DPMS    :\tSignal     :FACTORY PRESET -1   D-SUB   BUG!!!\n"
            "LOCK OUT:ON   LOCK  \tLANGUAGE   :\n"
            "\n"
            "\n");
  EXPECT_EQ(trace_lines(session.trace(), "bell").size(), 35u);
}

TEST(InformationShow, ConvergenceOrMoireLineByStatusByte2) {
  struct Case {
    uint8_t status2, status4;
    const char* line;  // the line between EHT and CONTRAST
  };
  // Bit 4 of status byte 2 alone selects moire, both bits 3 and 4 hide the line, and the other two
  // cases show convergence. In status byte 4, bit 1 switches H and bit 2 switches V, so 0x02 gives
  // H ON and V OFF. Convergence ignores those bits, as the first case with 0x06 shows.
  const Case cases[] = {
      {0x00, 0x06, "H.CONVERGENCE=   4e[HEX]          V.CONVERGENCE=   4f[HEX]  "},
      {0x08, 0x00, "H.CONVERGENCE=   4e[HEX]          V.CONVERGENCE=   4f[HEX]  "},
      {0x10, 0x02, "H.MOIRE      =   4e[HEX] ON       V.MOIRE      =   4f[HEX] OFF"},
      {0x10, 0x04, "H.MOIRE      =   4e[HEX] OFF      V.MOIRE      =   4f[HEX] ON "},
      {0x18, 0x06, ""},
  };
  for (const auto& c : cases) {
    SimState s = distinct_state();
    s.status[2] = c.status2;
    s.status[4] = c.status4;
    const std::string page = one_page(s);
    const size_t eht_end = page.find('\n', page.find("EHT  ")) + 1;
    // The two spaces after CONTRAST keep the search from stopping at OSD CONTRAST, which is
    // printed higher up.
    EXPECT_EQ(page.substr(eht_end, page.find("CONTRAST  ") - eht_end), std::string(c.line) + "\n")
        << int(c.status2);
  }
}

TEST(InformationShow, BothMoireBitsSetGiveAnEmptyLineAndLeaveTheRestAlone) {
  SimState plain = distinct_state();
  SimState empty_line = distinct_state();
  empty_line.status[2] = 0x18;
  std::string expected = one_page(plain);
  const size_t at = expected.find("H.CONVERGENCE");
  // Erases up to the newline but not the newline itself: a hidden pair still takes up its line, so
  // the lines below stay where they are.
  expected.erase(at, expected.find('\n', at) - at);
  EXPECT_EQ(one_page(empty_line), expected);
}

TEST(InformationShow, StatusFieldsDecoded) {
  struct Case {
    uint8_t status0, status4;
    uint16_t power;
    const char* colour_line;
    const char* dpms;
    const char* lock_line;
  };
  // 0x42 is colour 4 (USER) with language 2 (ENG), and 0x31 sets bits 0, 4 and 5: 1.0Vpp, LOCK and
  // LOCK OUT on, with bit 3 clear for BNC. Power states 0 to 3 have names; 4 prints an empty field
  // without padding, so the tab follows the colon at once.
  const Case cases[] = {
      {0x00, 0x00, 0, "COLOR   :9300K+8        VIDEO LEVEL:0.7Vpp      Clamp pulse:sync backporch",
       "DPMS    :ON STATE \tSignal     :FACTORY PRESET  3   BNC     Separate",
       "LOCK OUT:OFF  UNLOCK\tLANGUAGE   :DEU    "},
      {0x42, 0x31, 2, "COLOR   :USER           VIDEO LEVEL:1.0Vpp      Clamp pulse:sync backporch",
       "DPMS    :SUSPEND  \tSignal     :FACTORY PRESET  3   BNC     Separate",
       "LOCK OUT:ON   LOCK  \tLANGUAGE   :ENG    "},
      {0x33, 0x20, 3, "COLOR   :9300K+27       VIDEO LEVEL:0.7Vpp      Clamp pulse:sync backporch",
       "DPMS    :OFF STATE\tSignal     :FACTORY PRESET  3   BNC     Separate",
       "LOCK OUT:ON   UNLOCK\tLANGUAGE   :ITA    "},
      {0x14, 0x08, 4, "COLOR   :7500K          VIDEO LEVEL:0.7Vpp      Clamp pulse:sync backporch",
       "DPMS    :\tSignal     :FACTORY PRESET  3   D-SUB   Separate",
       "LOCK OUT:OFF  UNLOCK\tLANGUAGE   :ESP    "},
      // Colour indices 5 to 7 have no name; languages 5 to 7 print nothing.
      {0x75, 0x00, 0, "COLOR   :               VIDEO LEVEL:0.7Vpp      Clamp pulse:sync backporch",
       "DPMS    :ON STATE \tSignal     :FACTORY PRESET  3   BNC     Separate",
       "LOCK OUT:OFF  UNLOCK\tLANGUAGE   :"},
  };
  for (const auto& c : cases) {
    SimState s = distinct_state();
    s.status[0] = c.status0;
    s.status[4] = c.status4;
    s.power_state = c.power;
    const std::string page = one_page(s);
    EXPECT_EQ(line_of(page, "COLOR"), c.colour_line) << int(c.status0);
    EXPECT_EQ(line_of(page, "DPMS"), c.dpms) << int(c.status0);
    EXPECT_EQ(line_of(page, "LOCK OUT"), c.lock_line) << int(c.status0);
  }
}

TEST(InformationShow, ColourNameLongerThanItsFieldIsCut) {
  set_default_colour_names();
  std::strcpy(colour_temp_names[2], "ABCDEFGHIJKLMNOPQRSTUVW");  // 23 characters
  ScreenSession session(distinct_state());
  session.run("", information_show);
  // The page is already on the screen, so restoring the shared names here does not affect the
  // check below. The field keeps 15 characters, up to the O, and VIDEO LEVEL follows with no gap.
  set_default_colour_names();
  EXPECT_EQ(line_of(session.screen(), "COLOR"),
            "COLOR   :ABCDEFGHIJKLMNOVIDEO LEVEL:1.0Vpp      Clamp pulse:sync backporch");
}

TEST(InformationShow, IbmPcPageEndsOneLineLower) {
  const std::string ibm = one_page(distinct_state(), PcType::com1);
  const std::string nec = one_page(distinct_state(), PcType::pc9801);
  // Ten characters: the colon, the language name padded to seven, and two newlines.
  EXPECT_EQ(nec.substr(nec.size() - 10), ":FRA    \n\n");
  EXPECT_EQ(ibm, nec + "\n");
}

TEST(InformationLoop, EnterPrintsAnotherPageBelowAndAnyOtherLineLeaves) {
  set_default_colour_names();
  ScreenSession session(distinct_state());
  // The first page comes without a key, each of the two bare Enters brings another, and "xyz"
  // leaves, which makes three pages.
  EXPECT_TRUE(session.run("\n\nxyz\nrest", information_loop));
  const std::string& screen = session.screen();
  size_t pages = 0;
  for (size_t at = 0; (at = screen.find("<<  Information  >>", at)) != std::string::npos; ++at) {
    ++pages;
  }
  EXPECT_EQ(pages, 3u);
  EXPECT_EQ(screen.find("\x1b[2J"), std::string::npos);  // never cleared
  EXPECT_EQ(screen.substr(screen.size() - PROMPT.size()), PROMPT);
  EXPECT_EQ(session.console().unread(), 4u);  // the line after "xyz" is left alone
}

TEST(InformationLoop, EndOfInputAtThePromptEndsQuietly) {
  ScreenSession session(distinct_state());
  // run() returns false here because the input ended at the prompt instead of the loop returning.
  // The timing number is read once a page, so two reads show that the second page was finished
  // first.
  EXPECT_FALSE(session.run("\n", information_loop));
  EXPECT_EQ(trace_lines(session.trace(), "R 57").size(), 2u);
}

// Through the program: the service menu's entry 8, one page per reading.
TEST(InformationBinary, PagesThroughTheServiceMenu) {
  BinaryOptions options;
  options.args = {"2"};
  // A list gives one value per reading, and the last value stays once the list is used up:
  // fh_count reads 4000 on the first page and 0x8FA0 on the five after it. The six timing numbers
  // therefore fix the number of pages and must match the timings table below.
  options.state = {
      {"fh_count", {4000, 0x8FA0}},
      {"fv_count", {16667}},
      {"timing_number", {255, 7, 8, 20, 21, 0xFFFF}},
      {"sync_status", 0x0C},
      {"power_state", 0},
      {"status", {0x20, 0, 0x18, 0, 0x08}},
  };
  // The "#" line is not counted as a name, so SHORT is index 2, the colour that status byte 0
  // (0x20) selects.
  options.files["color.dat"] = "# test names\nABCDE\nTWO\nSHORT\n";
  // Down six times to "Information Service !", five more pages, then leave it and the program.
  options.input = repeat(DOWN, 6) + "\r" + "\n\n\n\n\n" + "x\n" + "e";
  const BinaryRun run = run_binary(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;

  std::vector<std::string> pages;
  for (size_t at = run.screen.find("<<  Information  >>"); at != std::string::npos;) {
    size_t next = run.screen.find("<<  Information  >>", at + 1);
    // A page runs up to the next title, so it also holds the prompt printed after it; the last one
    // takes the rest of the screen.
    pages.push_back(run.screen.substr(at, next == std::string::npos ? next : next - at));
    at = next;
  }
  ASSERT_EQ(pages.size(), 6u);
  const char* timings[] = {"NOT REGISTERED      ",
                           "FACTORY PRESET  7  ",
                           "USER PRESET  0     ",
                           "USER PRESET 12     ",
                           "",
                           "FACTORY PRESET -1  "};
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string& page = pages[i];
    EXPECT_EQ(line_of(page, "fH freq."), i == 0 ? "fH freq.     =  64.0kHz    fa0[HEX]     [-]"
                                                : "fH freq.     =  64.0kHz   8fa0[HEX]     [-]");
    EXPECT_EQ(line_of(page, "fV freq."), "fV freq.     =  60.0 Hz   411b[HEX]     [-]");
    EXPECT_EQ(line_of(page, "DPMS"),
              std::string("DPMS    :ON STATE \tSignal     :") + timings[i] + " D-SUB   BUG!!!");
    EXPECT_EQ(line_of(page, "COLOR"),
              "COLOR   :SHORT          VIDEO LEVEL:0.7Vpp      Clamp pulse:sync front edge");
    // Bits 4 and 3 of status byte 2: an empty line between EHT and CONTRAST.
    const size_t eht_end = page.find('\n', page.find("EHT  ")) + 1;
    EXPECT_EQ(page.substr(eht_end, 1), "\n");
    EXPECT_EQ(page.find("CONVERGENCE"), std::string::npos);
    EXPECT_EQ(page.find("MOIRE"), std::string::npos);
    // The IBM PC's extra line, then the prompt.
    EXPECT_NE(page.find("\tLANGUAGE   :DEU    \n\n\n" + PROMPT), std::string::npos);
  }
  EXPECT_TRUE(trace_lines(run.trace, "W ").empty());
}

// The PC-9801 (argument 1) ends the page one line higher; a timing number
// given up at the bell shows the factory format with -1.
TEST(InformationBinary, Pc9801PageAndAGivenUpTimingRead) {
  const std::string ending = "\tLANGUAGE   :ENG    \n\n";
  for (const char* pc : {"1", "2"}) {
    BinaryOptions options;
    options.args = {pc};
    options.state = {{"faults", {{"fail_on", {{{"command", 0x57}, {"count", 10}}}}}}};
    // The "c" answers the bell of the failed timing read and has to come before "x", which is
    // meant for the prompt.
    options.input = repeat(DOWN, 6) + "\r" + "c" + "x\n" + "e";
    const BinaryRun run = run_binary(options);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    const bool ibm = pc[0] == '2';
    EXPECT_NE(run.screen.find(ending + (ibm ? "\n" : "") + PROMPT), std::string::npos) << pc;
    // The prompt follows the newlines directly, so the ending of the other PC type cannot match by
    // accident: two newlines and the prompt do not occur where there are three.
    EXPECT_EQ(run.screen.find(ending + (ibm ? "" : "\n") + PROMPT), std::string::npos) << pc;
    EXPECT_NE(run.screen.find("\tSignal     :FACTORY PRESET -1   D-SUB"), std::string::npos) << pc;
    EXPECT_EQ(trace_lines(run.trace, "R 57 00 ffff gave-up").size(), 1u) << pc;
  }
}

TEST(InformationBinary, EndOfInputAtThePromptEndsTheProgramCleanly) {
  BinaryOptions options;
  options.args = {"2"};
  // Nothing follows the Enter that opens the page, so the input runs out at the first prompt.
  options.input = repeat(DOWN, 6) + "\r";
  const BinaryRun run = run_binary(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_NE(run.screen.find(PROMPT), std::string::npos);
  EXPECT_TRUE(run.state.is_object());  // the simulated monitor's state was saved
}

}  // namespace
