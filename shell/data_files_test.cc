// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/data_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/script_console.h"
#include "tests/support/temp_directory.h"

namespace {

// Tests the start-up data files by writing them into a temporary folder, running the loads and
// saves, and checking the globals, the menu records and the console output. The fixture binds its
// own menus to the module under test, whose state is global and outlives each test, so TearDown
// has to unbind them again. Bare file names reach the files that dir writes, which relies on
// TempDirectory making its folder the working one. These four texts are the unspliced item texts
// the splice tests compare against.
constexpr const char* VIDEO_TEXTS[4] = {"   ABL ", "   R SUBCONT ", "   G SUBCONT ",
                                        "   B SUBCONT "};

// Repeats the four texts over the items, so item i starts as VIDEO_TEXTS[i % 4] and a test can
// work out its bare text from the index.
MenuRecord video_menu(int items) {
  MenuRecord menu{};
  menu.count = static_cast<int16_t>(items);
  for (int i = 0; i < items; ++i)
    std::snprintf(menu.items[i], MENU_ITEM_SIZE, "%s", VIDEO_TEXTS[i % 4]);
  return menu;
}

class DataFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console_install(&console);
    reset_cursors();
    menu_cursors_bind(
        {&menus[0], &menus[1], &menus[2], &menus[3], &menus[4], &menus[5], &menus[6]});
    // Both menus are larger than the splice needs: it reaches items 0 to 3 of the first and 0 to
    // 15 of the second, and the surplus shows that it stops there.
    video1 = video_menu(12);
    video2 = video_menu(24);
    // Binding measures the item texts as the base for the names, so the menus must be filled
    // before this call.
    colour_names_bind(&video1, &video2);
  }
  void TearDown() override {
    // The module keeps raw pointers to the fixture's menus; without this they would dangle once
    // the fixture is destroyed.
    menu_cursors_bind({});
    colour_names_bind(nullptr, nullptr);
    console_install(nullptr);
  }

  // Clears the records in place, so the pointers already bound stay valid. The values are the
  // start values the module itself uses for unbound slots.
  void reset_cursors() {
    for (int i = 0; i < MENU_CURSOR_COUNT; ++i) {
      menus[i] = MenuRecord{};
      menus[i].count = 20;
      menus[i].cursor = i == 0 ? 9 : 0;
    }
  }
  std::vector<int> cursors() const {
    std::vector<int> out;
    for (const auto& menu : menus) out.push_back(menu.cursor);
    return out;
  }
  std::string output() {
    console.flush();
    return console.output();
  }

  TempDirectory dir;
  ScriptConsole console;
  MenuRecord menus[MENU_CURSOR_COUNT];
  MenuRecord video1, video2;
};

// menuptr.usp

struct CursorCase {
  const char* file;  // nullptr: no file
  std::vector<int> expected;
};

// A load overwrites a slot only when it finds a number for it, so what a short or broken file
// leaves out shows the start values. In "12 -1 7 x 8" the x ends the reading at the fourth slot
// and the 8 is never reached.
TEST_F(DataFilesTest, MenuCursorsLoadFillsWhatTheFileHolds) {
  const CursorCase cases[] = {
      {nullptr, {9, 0, 0, 0, 0, 0, 0}},
      {"3\n4\n5\n6\n7\n8\n1\n", {3, 4, 5, 6, 7, 8, 1}},
      {"3\n4\n5\n", {3, 4, 5, 0, 0, 0, 0}},                       // short file
      {"3\r\n4\r\n5\r\n6\r\n", {3, 4, 5, 6, 0, 0, 0}},            // DOS line ends
      {"  12 -1\n\n 7\tx 8\n", {12, -1, 7, 0, 0, 0, 0}},          // a non-number stops it
      {"", {9, 0, 0, 0, 0, 0, 0}},                                // empty file
      {"99\n40\n", {99, 40, 0, 0, 0, 0, 0}},                      // no range test
      {"99999999\n-99999999\n", {32767, -32768, 0, 0, 0, 0, 0}},  // saturated
  };
  for (const auto& c : cases) {
    // Without the reset a short file would show the cursors of the case before it.
    reset_cursors();
    std::remove("menuptr.usp");
    if (c.file) dir.write("menuptr.usp", c.file);
    menu_cursors_load();
    EXPECT_EQ(cursors(), c.expected) << (c.file ? c.file : "(no file)");
  }
  EXPECT_EQ(output(), "");  // never a message
}

// The second save replaces an existing file. Cursors are written as they stand, a negative one
// included, and the listing shows that the replacement leaves no temporary file in the folder.
TEST_F(DataFilesTest, MenuCursorsSaveWritesSevenLinesAndLeavesNothingBeside) {
  menu_cursors_save();
  EXPECT_EQ(dir.read("menuptr.usp"), "9\n0\n0\n0\n0\n0\n0\n");
  menus[0].cursor = 12;
  menus[3].cursor = -3;
  menus[6].cursor = 5;
  menu_cursors_save();
  EXPECT_EQ(dir.read("menuptr.usp"), "12\n0\n0\n-3\n0\n0\n5\n");
  EXPECT_EQ(dir.listing(), "menuptr.usp\n");
}

// A save writes the file whenever its bytes differ from the seven lines (a
// change made behind the program's back included), and never otherwise.
TEST_F(DataFilesTest, MenuCursorsAreWrittenWhenTheFileDiffers) {
  dir.write("menuptr.usp", "1\n2\n3\n4\n5\n6\n7\n");
  // After this load the cursors produce exactly the bytes on disk, which is the condition for the
  // next save to write nothing.
  menu_cursors_load();
  // A write replaces the file: another inode.
  auto inode = [] {
    struct stat info {};
    return stat("menuptr.usp", &info) == 0 ? info.st_ino : 0;
  };
  const ino_t before = inode();
  menu_cursors_save();
  EXPECT_EQ(inode(), before) << "the same bytes are not written again";
  menus[1].cursor = 0;
  menu_cursors_save();
  EXPECT_EQ(dir.read("menuptr.usp"), "1\n0\n3\n4\n5\n6\n7\n");
  dir.write("menuptr.usp", "behind our back\n");
  // No cursor has changed since the last save, so this passes only because the save compares with
  // the file itself and not with what it last wrote.
  menu_cursors_save();
  EXPECT_EQ(dir.read("menuptr.usp"), "1\n0\n3\n4\n5\n6\n7\n");

  // Without a file the first save makes it with the start values.
  std::remove("menuptr.usp");
  reset_cursors();
  // With no file the load changes nothing, and the save that follows writes the values set by
  // reset_cursors.
  menu_cursors_load();
  menu_cursors_save();
  EXPECT_EQ(dir.read("menuptr.usp"), "9\n0\n0\n0\n0\n0\n0\n");
}

// Slots 1 and 3 to 6 have no menu, so the load keeps their values 2, 4, 5, 6 and 7 inside the
// module and the save writes them back, while the bound slots 0 and 2 take their new cursors from
// the menus.
TEST_F(DataFilesTest, UnboundMenusKeepTheirLinesAcrossASave) {
  menu_cursors_bind({&menus[0], nullptr, &menus[2], nullptr, nullptr, nullptr, nullptr});
  dir.write("menuptr.usp", "1\n2\n3\n4\n5\n6\n7\n");
  menu_cursors_load();
  menus[0].cursor = 8;
  menus[2].cursor = 9;
  menu_cursors_save();
  EXPECT_EQ(dir.read("menuptr.usp"), "8\n2\n9\n4\n5\n6\n7\n");
}

// The file is found although its name differs in case from MENU_CURSORS_FILE; its two lines fill
// two slots and the others keep 0.
TEST_F(DataFilesTest, MenuCursorsTakenFromAnUpperCaseFile) {
  dir.write("MENUPTR.USP", "4\n1\n");
  menu_cursors_load();
  EXPECT_EQ(cursors(), (std::vector<int>{4, 1, 0, 0, 0, 0, 0}));
}

// vsrintp.dat

TEST_F(DataFilesTest, VsrIntpMissingPrintsItsMessageAndLeavesZeros) {
  // A stale value shows that the load zeroes the timings before it tries to open the file.
  vsr_ref_fh[0] = 5.0f;
  vsr_intp_load();
  EXPECT_EQ(output(), "make [VSRINTP.DAT] !!!\n");
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(vsr_ref_fh[t], 0.0f);
    EXPECT_EQ(vsr_ref_fv[t], 0.0f);
  }
}

// Numbers are taken alternately as fh and fv of one timing, whatever the line breaks. The first
// text that is not a number ends the reading: after "31.5 60 abc" the 48.4 is not reached and
// timing 1 stays zero.
TEST_F(DataFilesTest, VsrIntpFillsTimingsInOrder) {
  struct Case {
    const char* file;
    float fh[4];
    float fv[4];
  };
  const Case cases[] = {
      {"31.47 59.94\n48.36 60\n64.0 60.0\n80 75\n",
       {31.47f, 48.36f, 64.0f, 80.0f},
       {59.94f, 60.0f, 60.0f, 75.0f}},
      // Five numbers: timings 0 and 1 and fH of timing 2.
      {"31.5 60 48.4 60 64\n", {31.5f, 48.4f, 64.0f, 0}, {60.0f, 60.0f, 0, 0}},
      {"31.5\r\n60\r\nabc 48.4\r\n", {31.5f, 0, 0, 0}, {60.0f, 0, 0, 0}},
      {"", {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    dir.write("vsrintp.dat", c.file);
    // No reset is needed between cases, since the load zeroes all eight values first.
    vsr_intp_load();
    for (int t = 0; t < 4; ++t) {
      EXPECT_EQ(vsr_ref_fh[t], c.fh[t]) << c.file << " timing " << t;
      EXPECT_EQ(vsr_ref_fv[t], c.fv[t]) << c.file << " timing " << t;
    }
  }
  EXPECT_EQ(output(), "");
}

// All eight numbers stand on one line here, so the last fh is the seventh number, 80.
TEST_F(DataFilesTest, VsrIntpTakenFromTheDosName) {
  dir.write("VSRINTP.DAT", "31.47 59.94 48.36 60 64 60 80 75\n");
  vsr_intp_load();
  EXPECT_EQ(vsr_ref_fh[3], 80.0f);
  EXPECT_EQ(output(), "");
}

// color.dat

struct ColourCase {
  const char* name;
  // Tells a missing file, which gives the default names, from an empty one, which gives five empty
  // names.
  bool present;
  std::string file;
  std::vector<std::string> names;
};

TEST_F(DataFilesTest, ColourNamesByLine) {
  const std::string long_name(30, 'N');
  // At 127 characters this is longer than the 79 kept of a line. If the rest came back as a line
  // of its own, it would take a slot and push A out of slot 0.
  const std::string long_comment = "#" + std::string(120, 'c') + " SPILL\n";
  // SPILL starts at character 109, past the cut, and must be dropped with its line so that 7500K
  // gets slot 1.
  const std::string long_first_line = "LONGLINE" + std::string(100, ' ') + "SPILL\n7500K\n";
  const ColourCase cases[] = {
      {"missing file gives the defaults",
       false,
       "",
       {"9300K+8", "7500K", "6500K", "9300K+27", "USER"}},
      {"comments take no slot",
       true,
       "# one\n# two\n6500K 1.0 0.9 0.8 1.0\n",
       {"6500K", "", "", "", ""}},
      {"an empty first line takes slot 0", true, "\n7500K 1 1 1 1\n", {"", "7500K", "", "", ""}},
      {"a blank before # is no comment",
       true,
       " #9300K 1 1 1 1\nUSER\n",
       {"#9300K", "USER", "", "", ""}},
      {"only the first five lines", true, "A\nB\nC\nD\nE\nF\n", {"A", "B", "C", "D", "E"}},
      {"CR LF line ends",
       true,
       "# x\r\n9300K+8 1 1 1 1\r\n\r\n6500K\r\n",
       {"9300K+8", "", "6500K", "", ""}},
      {"a blank line without a word", true, "   \t\nX\n", {"", "X", "", "", ""}},
      {"an overlong name is cut to 23",
       true,
       long_name + " 1 1 1 1\n",
       {long_name.substr(0, 23), "", "", "", ""}},
      {"an overlong comment stays one line", true, long_comment + "A\n", {"A", "", "", "", ""}},
      {"an overlong line stays one line", true, long_first_line, {"LONGLINE", "7500K", "", "", ""}},
      {"empty file", true, "", {"", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    std::remove("color.dat");
    if (c.present) dir.write("color.dat", c.file);
    colour_temp_names_load();
    // Each row of the array becomes a string up to its NUL, so leftovers of a longer name behind
    // the NUL do not count.
    std::vector<std::string> got(colour_temp_names, colour_temp_names + COLOUR_TEMP_COUNT);
    EXPECT_EQ(got, c.names) << c.name;
  }
  EXPECT_EQ(output(), "");  // color.dat never prints a message
}

// Name 0 goes to items 0 to 3 of both menus; names 1, 2 and 3 go to the next groups of four in the
// second. Item 13 is thus 12 + 1, the R text with name 3, 9300K+27.
TEST_F(DataFilesTest, DefaultNamesAreSplicedIntoTheVideoItems) {
  colour_temp_names_load();
  EXPECT_STREQ(video1.items[0], "   ABL 9300K+8");
  EXPECT_STREQ(video1.items[3], "   B SUBCONT 9300K+8");
  EXPECT_STREQ(video1.items[4], "   ABL ");  // items past 3 get nothing
  EXPECT_STREQ(video2.items[0], "   ABL 9300K+8");
  EXPECT_STREQ(video2.items[5], "   R SUBCONT 7500K");
  EXPECT_STREQ(video2.items[10], "   G SUBCONT 6500K");
  EXPECT_STREQ(video2.items[13], "   R SUBCONT 9300K+27");
  EXPECT_STREQ(video2.items[15], "   B SUBCONT 9300K+27");
  EXPECT_STREQ(video2.items[16], "   ABL ");  // colour name 4 is spliced nowhere
  EXPECT_STREQ(video2.items[23], "   B SUBCONT ");
}

TEST_F(DataFilesTest, OneNameFromTheFileLeavesTheOtherItemsBare) {
  dir.write("color.dat", "# a\n# b\n6500K 1.00 0.90 0.78 0.95\n");
  colour_temp_names_load();
  EXPECT_STREQ(video1.items[0], "   ABL 6500K");
  EXPECT_STREQ(video2.items[3], "   B SUBCONT 6500K");
  // Names 1 to 3 are empty, and appending an empty name must leave items 4 to 15 with their own
  // text.
  for (int i = 4; i < 16; ++i) EXPECT_STREQ(video2.items[i], VIDEO_TEXTS[i % 4]) << i;
}

// The second load cuts each item back to its measured base before appending, so the first name is
// replaced and not extended. The longest result here is 13 characters of text and 23 of name,
// which an item must be able to hold.
TEST_F(DataFilesTest, EachItemCarriesOneNameHoweverOftenLoaded) {
  colour_temp_names_load();
  dir.write("color.dat", std::string(40, 'Z') + "\n");
  colour_temp_names_load();
  const std::string expected = "   R SUBCONT " + std::string(23, 'Z');
  EXPECT_EQ(std::string(video1.items[1]), expected);
  EXPECT_EQ(std::string(video2.items[1]), expected);
  // The 7500K of the first load is gone, because the new file leaves name 1 empty.
  EXPECT_STREQ(video2.items[5], "   R SUBCONT ");
}

// Without menus the names are still loaded; just the splice is skipped.
TEST_F(DataFilesTest, UnboundVideoMenusAreLeftAlone) {
  colour_names_bind(nullptr, nullptr);
  colour_temp_names_load();
  EXPECT_STREQ(video1.items[0], "   ABL ");
  EXPECT_STREQ(colour_temp_names[0], "9300K+8");
}

TEST_F(DataFilesTest, ColourFileInAnotherCaseIsFound) {
  dir.write("Color.Dat", "5000K\n");
  colour_temp_names_load();
  EXPECT_STREQ(colour_temp_names[0], "5000K");
}

// EHT_LMT.dat

TEST_F(DataFilesTest, EhtLimitByFile) {
  struct Case {
    const char* file;  // nullptr: no file
    int limit;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, 0, "make [EHT_LMT.DAT] !!!\n"},
      {"200\n", 200, ""},
      {"  180\r\n", 180, ""},
      {"abc\n", 0, ""},
      {"", 0, ""},
      {"-5 300\n", -5, ""},
  };
  for (const auto& c : cases) {
    // Output accumulates, so it is cleared for each case to be compared with its own message.
    console.clear_output();
    std::remove("EHT_LMT.dat");
    if (c.file) dir.write("EHT_LMT.dat", c.file);
    // The stale 77 shows that the limit falls back to 0 when the file is missing or holds no
    // number.
    eht_limit = 77;
    eht_limit_load();
    EXPECT_EQ(eht_limit, c.limit) << (c.file ? c.file : "(no file)");
    EXPECT_EQ(output(), c.message) << (c.file ? c.file : "(no file)");
  }
}

TEST_F(DataFilesTest, EhtLimitFromAnyCase) {
  for (const char* name : {"eht_lmt.dat", "EHT_LMT.DAT"}) {
    // Both spellings are removed so that the one written next is the sole candidate.
    std::remove("eht_lmt.dat");
    std::remove("EHT_LMT.DAT");
    dir.write(name, "150\n");
    eht_limit_load();
    EXPECT_EQ(eht_limit, 150) << name;
  }
}

// The three names must be able to exist side by side, so this needs a file system that tells case
// apart.
TEST_F(DataFilesTest, ExactNameWinsOverOtherCases) {
  dir.write("EHT_LMT.DAT", "111\n");
  dir.write("eht_lmt.dat", "222\n");
  dir.write("EHT_LMT.dat", "200\n");
  eht_limit_load();
  EXPECT_EQ(eht_limit, 200);
  std::remove("EHT_LMT.dat");
  eht_limit_load();
  EXPECT_EQ(eht_limit, 111);  // first in byte order: upper case sorts first
}

// A plain TEST with its own folder, since reading lines needs neither menus nor console.
TEST(DataFileReadLine, CutsOverlongLinesAndDropsLineEnds) {
  TempDirectory dir;
  dir.write("f", "ab\r\n" + std::string(10, 'x') + "\nlast");
  std::FILE* file = std::fopen("f", "r");
  ASSERT_NE(file, nullptr);
  // Room for five characters and the NUL: the ten x are cut to five, and the next call must return
  // "last" and not the other five. That last line counts although no line end follows it.
  char line[6];
  ASSERT_TRUE(data_file_read_line(file, line, sizeof line));
  EXPECT_STREQ(line, "ab");
  ASSERT_TRUE(data_file_read_line(file, line, sizeof line));
  EXPECT_STREQ(line, "xxxxx");
  ASSERT_TRUE(data_file_read_line(file, line, sizeof line));
  EXPECT_STREQ(line, "last");
  EXPECT_FALSE(data_file_read_line(file, line, sizeof line));
  std::fclose(file);
}

}  // namespace
