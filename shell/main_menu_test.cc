// SPDX-License-Identifier: GPL-2.0-or-later
#include "shell/main_menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "bindings/program_screens.h"
#include "console/screen.h"
#include "shell/data_files.h"
#include "tests/support/script_console.h"
#include "tests/support/temp_directory.h"

namespace {

// Runs the main menu against a scripted console and checks which entries run, what is drawn and
// what menuptr.usp holds. The fixture binds the program's real entry texts to fake screens, and
// each fake appends a Call to the shared calls list. run feeds the keys, lets main_menu_run work
// through them and reports whether it returned, after which a test compares calls, the console's
// output or the file. Because the menu records and calls are global, SetUp puts them back to a
// known state.
struct Call {
  char menu;  // 's' service, 'f' full
  int entry;
  bool cursors_saved;  // menuptr.usp was there when the screen ran
};
std::vector<Call> calls;

// A screen is a plain function pointer and can carry no data, so the menu and entry are template
// arguments and each pair gets its own function.
template <char Menu, int Entry>
void fake_screen() {
  calls.push_back({Menu, Entry, access("menuptr.usp", F_OK) == 0});
}

// The program's entries, their texts as they are, each screen a fake that
// says which entry ran; without fakes, no screen at all.
template <char Menu, size_t... I>
auto fake_entries(std::span<const MainMenuEntry> entries, std::index_sequence<I...>,
                  bool fakes = true) {
  return std::array<MainMenuEntry, sizeof...(I)>{
      MainMenuEntry{entries[I].text, fakes ? &fake_screen<Menu, static_cast<int>(I)> : nullptr}...};
}
constexpr size_t SERVICE_ENTRIES = 10;
constexpr size_t FULL_ENTRIES = 16;

class MainMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    calls.clear();
    console_install(&console);
    screen_highlight_use(Highlight::blink);
    main_menu_service.cursor = 1;
    main_menu_full.cursor = 9;
    // Only the first slot is bound. The file still has seven lines, and the tests below expect the
    // unbound ones written as 0 or as they were loaded.
    menu_cursors_bind({&main_menu_full, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    bind(true);
  }
  void bind(bool fakes) {
    const MainMenuScreens& program = program_screens().main_menu;
    service =
        fake_entries<'s'>(program.service, std::make_index_sequence<SERVICE_ENTRIES>(), fakes);
    full = fake_entries<'f'>(program.full, std::make_index_sequence<FULL_ENTRIES>(), fakes);
    // The spans point into this fixture's arrays, so TearDown unbinds them before the arrays are
    // destroyed.
    main_menu_bind({service, full});
  }
  void TearDown() override {
    main_menu_bind({});
    menu_cursors_bind({});
    console_install(nullptr);
    main_menu_service.cursor = 1;
    main_menu_full.cursor = 9;
    menu_mode = 1;
  }

  // Runs the main menu; true when it returned by itself.
  bool run(int16_t mode, const std::string& keys) {
    console.feed(keys);
    try {
      main_menu_run(mode);
    } catch (const InputEnded&) {
      console.flush();
      return false;
    }
    console.flush();
    return true;
  }

  TempDirectory dir;
  ScriptConsole console;
  std::array<MainMenuEntry, SERVICE_ENTRIES> service{};
  std::array<MainMenuEntry, FULL_ENTRIES> full{};
};

// GoogleTest needs this to compare the vectors in EXPECT_EQ, and it finds PrintTo below by
// argument-dependent lookup, so both stay in Call's namespace.
bool operator==(const Call& a, const Call& b) {
  return a.menu == b.menu && a.entry == b.entry && a.cursors_saved == b.cursors_saved;
}
void PrintTo(const Call& c, std::ostream* os) {
  *os << c.menu << c.entry << (c.cursors_saved ? " saved" : " unsaved");
}

// Both strings hold the same three sequences in opposite orders, which is how a test tells leaving
// the menu from starting a screen.
constexpr const char* LEAVE = "\x1b[2J\x1b[>5l\x1b[0m";
constexpr const char* BEFORE_SCREEN = "\x1b[0m\x1b[>5l\x1b[2J";

// The bar as menu_select draws it at a column and row.
std::string bar(int column, int row, const char* text) {
  // The sequence takes the row first: bar(1, 7, ...) moves to \x1b[7;1H. In the tests, item n
  // counted from 0 stands at row n + 3.
  const std::string at = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  return at + "\x1b[7m" + text + "\x1b[0m" + at;
}

TEST_F(MainMenuTest, LoadsTheDataFilesInOrderThenClearsTheirMessages) {
  ASSERT_TRUE(run(1, "e"));
  const std::string& screen = console.output();
  // rfind with position 0 can match only at the start, so this checks a prefix.
  EXPECT_EQ(screen.rfind("make [VSRINTP.DAT] !!!\nmake [EHT_LMT.DAT] !!!\n\x1b[2J\x1b[>5h", 0), 0u)
      << screen;
}

TEST_F(MainMenuTest, LeaveKeysEndItWithoutAChoice) {
  for (const char* key : {"e", "E", "\x1b"}) {
    console.clear_output();
    ASSERT_TRUE(run(1, key)) << key;
    const std::string& screen = console.output();
    EXPECT_TRUE(screen.ends_with(LEAVE)) << key;
    EXPECT_EQ(screen.find(BEFORE_SCREEN), std::string::npos) << key;
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(dir.exists("menuptr.usp"));  // not written when the program is left
}

TEST_F(MainMenuTest, ChoiceRunsTheEntryAndRedrawsOnIt) {
  // Three steps down from cursor 1 reach 4, Return runs that entry, and e leaves the redrawn menu.
  ASSERT_TRUE(run(1, "\x1b[B\x1b[B\x1b[B\re"));
  // The service menu's cursor is not kept; the file is made all the same.
  EXPECT_EQ(calls, (std::vector<Call>{{'s', 4, true}}));
  EXPECT_EQ(main_menu_service.cursor, 4);
  EXPECT_EQ(dir.read("menuptr.usp"), "9\n0\n0\n0\n0\n0\n0\n");
  const std::string& screen = console.output();
  const size_t after = screen.find(BEFORE_SCREEN);
  ASSERT_NE(after, std::string::npos);
  // Drawn again on a cleared screen, the bar on the entry that was run.
  const std::string redraw = screen.substr(after + std::string(BEFORE_SCREEN).size());
  EXPECT_EQ(redraw.rfind("\x1b[2J\x1b[>5h\x1b[1;1H<< FQ36 ADJUST PROGRAM MAIN MENU", 0), 0u);
  EXPECT_NE(redraw.find(bar(1, 7, " 5) Clear User preset    ")), std::string::npos);
  EXPECT_TRUE(screen.ends_with(LEAVE));
}

TEST_F(MainMenuTest, LetterKeysRunTheEntryTheWidgetLeftThem) {
  const struct {
    int16_t mode;
    const char* keys;
    std::vector<Call> expected;
  } cases[] = {
      // menuptr.usp is written before the entry runs.
      {1, "ae", {{'s', 1, true}}},  // no item 10: the cursor stays
      {1, "qwe", {{'s', 1, true}, {'s', 1, true}}},
      {0, "ae", {{'f', 10, true}}},  // moves to item 10 first
      {0, "qe", {{'f', 9, true}}},
      {0, "E", {}},  // moves to item 14, then leaves
      {0, "\re", {{'f', 9, true}}},
  };
  for (const auto& c : cases) {
    // Without both resets a case would inherit from the one before: after the first full-menu case
    // the file would hold 10, and the next would start there instead of on 9.
    SetUp();
    std::remove("menuptr.usp");
    ASSERT_TRUE(run(c.mode, c.keys)) << c.keys;
    EXPECT_EQ(calls, c.expected) << c.keys;
  }
}

TEST_F(MainMenuTest, FullMenuStartsOnTheSavedCursorAndSavesItsMove) {
  dir.write("menuptr.usp", "3\n1\n2\n3\n4\n5\n6\n");
  // Starts on the loaded 3 and moves to 4; the other six numbers come back unchanged.
  ASSERT_TRUE(run(0, "\x1b[B\re"));
  EXPECT_EQ(calls, (std::vector<Call>{{'f', 4, true}}));
  EXPECT_EQ(dir.read("menuptr.usp"), "4\n1\n2\n3\n4\n5\n6\n");
  EXPECT_NE(console.output().find(bar(1, 6, " 4) Adjust Factory preset")), std::string::npos);
}

TEST_F(MainMenuTest, ServiceMenuIgnoresTheSavedCursor) {
  dir.write("menuptr.usp", "7\n");
  ASSERT_TRUE(run(1, "e"));
  EXPECT_NE(console.output().find(bar(1, 4, " 2) Adjust  VSR  setting ")), std::string::npos);
  // Shows that the file was read, although the service menu stayed on entry 1.
  EXPECT_EQ(main_menu_full.cursor, 7);
}

TEST_F(MainMenuTest, OutOfRangeSavedCursorIsClampedInTheMenu) {
  dir.write("menuptr.usp", "99\n");
  ASSERT_TRUE(run(0, "\re"));
  // 99 becomes 15, the last index of the sixteen entries.
  EXPECT_EQ(calls, (std::vector<Call>{{'f', 15, true}}));
}

TEST_F(MainMenuTest, UnboundEntryRunsNothing) {
  bind(false);
  // Each Return chooses an entry with a null screen, so run_entry returns and the menu is drawn
  // again until e.
  ASSERT_TRUE(run(1, "\r\re"));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(dir.exists("menuptr.usp"));  // written at the choice all the same
  EXPECT_TRUE(console.output().ends_with(LEAVE));
}

TEST_F(MainMenuTest, RecordsHoldTheExactTexts) {
  EXPECT_STREQ(main_menu_service.title,
               "<< FQ36 ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.28>");
  EXPECT_STREQ(main_menu_full.title, main_menu_service.title);
  EXPECT_EQ(main_menu_service.count, 10);
  EXPECT_EQ(main_menu_full.count, 16);
  EXPECT_STREQ(main_menu_service.items[7], " 8) Information Service !");
  EXPECT_STREQ(main_menu_service.items[9], "10) DDC EDID Data Setting");
  EXPECT_STREQ(main_menu_full.items[8], " 9) Information Service !!  ");
  EXPECT_STREQ(main_menu_full.items[15], "16) Special Service         ");
}

}  // namespace
