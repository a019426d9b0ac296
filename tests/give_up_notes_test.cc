// SPDX-License-Identifier: GPL-2.0-or-later
// What the status row says after a store in which the link gave up on some
// bytes: each byte the store read or wrote and lost is counted, and only those
// (a read given up when the screen opened is not the store's).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/factory_preset.h"
#include "geometry/vsr_menu.h"
#include "service/ddc_edid.h"
#include "service/eeprom_cell.h"
#include "service/eeprom_image.h"
#include "shell/main_menu.h"
#include "tests/support/eeprom_images.h"
#include "tests/support/screen_session.h"
#include "tests/support/temp_directory.h"
#include "video/video_menus.h"

namespace {

// INTP[0] against the first timing of the shipped vsrintp.dat.
void adjust_the_lowest_row() {
  vsr_ref_fh[0] = 31.47f;
  vsr_ref_fv[0] = 59.94f;
  intp_adjust(0);
}

struct GiveUpNoteCase {
  const char* name;
  void (*screen)();
  SimFailOn fails;   // ten failed attempts make one give-up, answered with c
  const char* keys;  // c wherever the retry prompt comes up
  std::string note;  // the last status shown
};

// The screens open on colour temperature 0, whose stored bytes are 0x90 and
// 0x71-0x73: read when the screen opens and again once it has stored.
const GiveUpNoteCase GIVE_UP_NOTE_CASES[] = {
    // Only the marker words lie in page 0.
    {"a marker word lost whole",
     clear_user_presets,
     {0x11, std::nullopt, 20},
     "y\ncc",
     "user presets cleared; the link gave up on 2 bytes"},
    {"VIDEO MENU2, the read of a masked store",
     video_menu2_run,
     {0x51, 0xA8, 10},
     "ec",
     "VIDEO MENU2: stored 22 values in the EEPROM; the link gave up on 1 byte"},
    {"VIDEO MENU2, a byte written",
     video_menu2_run,
     {0x11, 0x75, 10},
     "ec",
     "VIDEO MENU2: stored 21 of 22 values in the EEPROM; the link gave up on 1 byte"},
    {"VIDEO MENU2, the DACs put back",
     video_menu2_run,
     {0x51, 0x90, 20},
     "cec",
     "VIDEO MENU2: stored 22 values in the EEPROM; the link gave up on 1 byte"},
    {"VIDEO MENU1, the DACs put back",
     video_menu1_run,
     {0x51, 0x90, 20},
     "cen\nn\nc",
     "VIDEO MENU1: stored 10 values in the EEPROM; the link gave up on 1 byte"},
    {"VIDEO MENU1, a reference of the calculation",
     video_menu1_run,
     {0x51, 0x72, 20},
     "cey\ncn\n",
     "VIDEO MENU1: stored 10 values in the EEPROM, temps worked out; the link gave up on 1 byte"},
    // One byte written by hand: a write given up wrote nothing, and an old
    // byte given up is no byte the EEPROM held.
    {"a byte's write",
     eeprom_cell_write,
     {0x11, 0x10, 10},
     "010\n12\nc",
     "12 not written to EEPROM 010: the link gave up"},
    {"the old byte's read",
     eeprom_cell_write,
     {0x51, 0x10, 10},
     "010\nc12\n",
     "wrote 12 to EEPROM 010 (the old byte could not be read)"},
    // No number typed writes the old byte back: not the link's stand-in.
    {"the old byte's read, then no number",
     eeprom_cell_write,
     {0x51, 0x10, 10},
     "010\nczz\n",
     "nothing written to EEPROM 010: its old byte could not be read"},
    // A load counts the bytes it wrote, not those it was to write.
    {"a byte of a load",
     eeprom_load_file,
     {0x11, 0x10, 10},
     "img.txt\nc ",
     "loaded 894 of 895 bytes from img.txt (0a0 kept); the link gave up on 1 byte"},
    // The rows worked out are written too: V.PCC of INTP[1] lies at 016.
    {"a byte of a row worked out",
     adjust_the_lowest_row,
     {0x11, 0x16, 10},
     "\nec",
     "INTP[0] stored, INTP[1] and INTP[2] worked out in part; the link gave up on 1 byte"},
    // A count given up is no measurement of the input.
    {"the fH count of a timing test",
     adjust_the_lowest_row,
     {0x58, std::nullopt, 10},
     "\nc\n",
     "fH not measured: the link gave up"},
    // The fields kept as they are: the checksum stays the factory's 42.
    {"an EDID field's write",
     ddc_edid_setting,
     {0x14, 0x0C, 10},
     "\n\n\nc ",
     "EDID fields written in part, checksum 42; the link gave up on 1 byte"},
    {"the EDID checksum's write",
     ddc_edid_setting,
     {0x14, 0x7F, 10},
     "\n\n\nc ",
     "EDID fields written, checksum 42 not written; the link gave up on 1 byte"},
};

TEST(GiveUpNotes, CountTheBytesTheStoreLost) {
  for (const GiveUpNoteCase& c : GIVE_UP_NOTE_CASES) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    dir.write("color.dat", "9300K+8 1 1 1 1\n7500K 1 0.9 0.8 0.9\n");
    SimState state = sim_factory_default();
    dir.write("img.txt", eeprom_image_format(eeprom_of(state)));
    menu_mode = 1;
    state.faults.fail_on = {c.fails};
    ScreenSession session(state);
    session.run(c.keys, c.screen);
    const auto& statuses = session.console().statuses();
    ASSERT_FALSE(statuses.empty()) << session.screen();
    EXPECT_EQ(statuses.back(), c.note) << session.trace();
    for (const SimFailOn& rule : session.monitor().state().faults.fail_on) {
      EXPECT_EQ(rule.count, 0u) << "every failure the case meant came";
    }
  }
}

}  // namespace
