// SPDX-License-Identifier: GPL-2.0-or-later
// What the status row says after each action that changes or checks the
// EEPROM, read from the scripted console (a terminal would show it; the
// screen's bytes never hold it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/factory_preset.h"
#include "geometry/vsr_menu.h"
#include "service/ddc_edid.h"
#include "service/eeprom_cell.h"
#include "service/eeprom_image.h"
#include "service/key_move.h"
#include "service/raw_command.h"
#include "shell/data_files.h"
#include "shell/main_menu.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_directory.h"
#include "tests/support/text.h"
#include "video/video_menus.h"

namespace {

struct NoteCase {
  const char* name;
  void (*screen)();
  const char* keys;
  EepromImage file;         // written as img.txt first
  std::string note;         // the last status shown
  bool colour_file = true;  // color.dat is there
  // Successive readings of the fH count and the timing number, when the
  // timing is to change while the screen is open.
  std::vector<uint16_t> fh_counts = {};
  std::vector<uint16_t> timing_numbers = {};
};

constexpr const char* COLOUR_FILE = "9300K+8 1 1 1 1\n7500K 1 0.9 0.8 0.9\n";

// INTP[0] against the first timing of the shipped vsrintp.dat.
void adjust_the_lowest_row() {
  vsr_ref_fh[0] = 31.47f;
  vsr_ref_fv[0] = 59.94f;
  intp_adjust(0);
}

TEST(ActionNotes, EachActionSaysWhatItDid) {
  const SimState factory = sim_factory_default();
  const EepromImage same = eeprom_of(factory);
  EepromImage one_off = same;
  one_off[0x10] ^= 0x01;
  const NoteCase cases[] = {
      {"write one byte", eeprom_cell_write, "0a0\n5a\n", same, "wrote 5a to EEPROM 0a0 (was b4)"},
      {"write past the EEPROM", eeprom_cell_write, "400\n12\n", same,
       "nothing written: 400 is past the EEPROM's last byte 37f"},
      {"load an image of two rows", eeprom_load_file, "short.txt\n ", same,
       "loaded 32 bytes from short.txt; 020-37f unchanged: the EEPROM mixes two states"},
      {"a raw write", raw_command_screen, "11\na1\n5a\nff\n", same,
       "sent command 11, parameter a1, data 5a"},
      // Only a parameter's low byte goes out.
      {"a raw write, a wide parameter", raw_command_screen, "11\n1a1\n5a\nff\n", same,
       "sent command 11, parameter a1 (1a1 cut to its low byte), data 5a"},
      {"a raw read, a wide parameter", raw_command_screen, "56\n100\n\nff\n", same,
       "read command 56, parameter 0 (100 cut to its low byte)"},
      {"a front key pressed", key_move_screen, "\re", same, "pressed [2]"},
      {"EDID kept as it is", ddc_edid_setting, "\n\n\n", same,
       "EDID written, checksum " + hex2(factory.eeprom[0x37F])},
      {"clear the user presets", clear_user_presets, "y\n", same, "user presets cleared"},
      {"save", eeprom_save_file, "out.txt\n", same, "saved 896 bytes to out.txt"},
      {"load from the service menu", eeprom_load_file, "img.txt\n", same,
       "loaded 895 bytes from img.txt into the EEPROM (0a0, the EHT setting, kept)"},
      {"verify, one byte off", eeprom_verify_file, "img.txt\n ", one_off,
       "verify: 1 of 896 bytes differ from img.txt"},
      {"verify, all alike", eeprom_verify_file, "img.txt\n ", same,
       "verify: all 896 bytes match img.txt"},
      {"a file that is no image", eeprom_verify_file, "empty.txt\n ", same, "refused empty.txt: "},
      {"VIDEO MENU1, worked out and refreshed", video_menu1_run, "ey\ny\n", same,
       "VIDEO MENU1: stored 10 values in the EEPROM, temps worked out, LOW-LIGHT2 set"},
      {"INTP, the timing gone before the store",
       adjust_the_lowest_row,
       "\ne",
       same,
       "INTP[0] not stored: the input is no longer its timing",
       true,
       {factory.fh_count.at(0), factory.fh_count.at(0), 1000}},
      {"PRESET, the timing changed before the store",
       factory_preset_screen,
       "\ne\n",
       same,
       "preset 2 not stored: the input changed to timing 3",
       true,
       {},
       {2, 3}},
      {"VIDEO MENU1 without color.dat", video_menu1_run, "ey\n n\n", same,
       "VIDEO MENU1: stored 10 values in the EEPROM, no color.dat", false},
  };
  for (const NoteCase& c : cases) {
    TempDirectory dir;
    dir.write("img.txt", eeprom_image_format(c.file));
    dir.write("empty.txt", "not an image\n");
    dir.write("short.txt", eeprom_image_format(c.file).substr(0, 1 + 49 * 2));  // 2 rows of 16
    if (c.colour_file) dir.write("color.dat", COLOUR_FILE);
    SimState state = factory;
    if (!c.fh_counts.empty()) state.fh_count = c.fh_counts;
    if (!c.timing_numbers.empty()) state.timing_number = c.timing_numbers;
    ScreenSession session(state);
    menu_mode = 1;
    session.run(c.keys, c.screen);
    const auto& statuses = session.console().statuses();
    ASSERT_FALSE(statuses.empty()) << c.name << session.screen();
    EXPECT_EQ(statuses.back().substr(0, c.note.size()), c.note) << c.name;
    // The status row is as wide as the DOS screen: the end of a longer note is lost.
    EXPECT_LE(statuses.back().size(), 80u) << statuses.back();
  }
}

}  // namespace
