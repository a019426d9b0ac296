// SPDX-License-Identifier: GPL-2.0-or-later
// The main menu through the built binary: exact drawing, the bar's start,
// cursor keys as a terminal and as letters send them, the leave keys, and
// menuptr.usp written at a choice.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/run_binary.h"

namespace {

constexpr const char* TITLE = "<< FQ36 ADJUST PROGRAM MAIN MENU  >>   ( e:exit )   <Ver0.28>";
constexpr const char* LEAVE = "\x1b[2J\x1b[>5l\x1b[0m";

constexpr std::array<const char*, 10> SERVICE_ITEMS = {
    " 1) Load data from FILE  ", " 2) Adjust  VSR  setting ", " 3) Adjust OTHER setting ",
    " 4) Adjust Factory preset", " 5) Clear User preset    ", " 6) Save data to FILE    ",
    " 7) Special ADJUST       ", " 8) Information Service !", " 9) Show Version & Error ",
    "10) DDC EDID Data Setting",
};

// As drawn: each text in a field of 25 characters.
constexpr std::array<const char*, 16> FULL_ITEMS_SHOWN = {
    " 1) Load data from FILE  ", " 2) Adjust  VSR  setting ", " 3) Adjust OTHER setting ",
    " 4) Adjust Factory preset", " 5) Clear User preset    ", " 6) Save data to FILE    ",
    " 7) Change EEPROM data   ", " 8) Special ADJUST       ", " 9) Information Service !",
    "10) Show Version & Error ", "11) Show input fH fV     ", "12) Read  EEPROM data    ",
    "13) Write EEPROM data    ", "14) Show all EEPROM data ", "15) Verify EEPROM vs FILE",
    "16) Special Service      ",
};

std::string at(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Where entry i of an n-entry menu stands.
std::string position(int i, int n) {
  const int h = (n + 1) / 2;
  return i < h ? at(1, 3 + i) : at(41, 3 + i - h);
}

// The whole drawing of a menu as menu_show writes it, before its bar.
template <size_t N>
std::string drawing(const std::array<const char*, N>& items) {
  std::string text =
      "\x1b[>5h" + at(1, 1) + TITLE + std::string(79 - std::string(TITLE).size(), ' ');
  for (size_t i = 0; i < N; ++i) text += position(static_cast<int>(i), N) + items[i];
  return text;
}

std::string bar(int entry, const char* text, int n) {
  return position(entry, n) + "\x1b[7m" + text + "\x1b[0m" + position(entry, n);
}

// The entry the bar was last drawn on, -1 when none.
int last_bar(const std::string& screen, int n) {
  const size_t reverse = screen.rfind("\x1b[7m");
  if (reverse == std::string::npos) return -1;
  for (int i = 0; i < n; ++i) {
    const std::string p = position(i, n);
    if (reverse >= p.size() && screen.compare(reverse - p.size(), p.size(), p) == 0) return i;
  }
  return -1;
}

BinaryRun run_menu(const std::string& keys, std::vector<std::string> args = {"2"},
                   std::map<std::string, std::string> files = {}) {
  BinaryOptions options;
  options.input = keys;
  options.args = std::move(args);
  options.files = std::move(files);
  return run_binary(options);
}

TEST(MainMenuBinary, ServiceMenuDrawnExactlyWithItsBarOnEntryOne) {
  // A saved full-menu cursor never moves the service menu's start.
  for (const char* saved : {"", "5\n3\n0\n0\n0\n0\n0\n"}) {
    std::map<std::string, std::string> files;
    if (*saved) files["menuptr.usp"] = saved;
    const BinaryRun got = run_menu("e", {"2"}, files);
    EXPECT_EQ(got.exit_status, 0) << got.errors;
    const std::string expected =
        "\x1b[2J" + drawing(SERVICE_ITEMS) + "\x1b[>5h" + bar(1, SERVICE_ITEMS[1], 10);
    EXPECT_NE(got.screen.find(expected), std::string::npos) << saved;
    EXPECT_TRUE(got.screen.ends_with(LEAVE));
  }
}

TEST(MainMenuBinary, FullMenuWithTheOption) {
  const BinaryRun got = run_menu("\x1b", {"--full-menu", "2"});
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  const std::string expected =
      "\x1b[2J" + drawing(FULL_ITEMS_SHOWN) + "\x1b[>5h" + bar(9, FULL_ITEMS_SHOWN[9], 16);
  EXPECT_NE(got.screen.find(expected), std::string::npos);
  EXPECT_TRUE(got.screen.ends_with(LEAVE));
}

TEST(MainMenuBinary, CursorKeysMoveTheBar) {
  const struct {
    const char* keys;
    int entry;  // where the bar ends, from entry 1
  } cases[] = {
      {"\x1b[B", 2}, {"P", 2},      {"\x1b[A", 0},
      {"H", 0},      {"\x1bOA", 0}, {"\x1b[A\x1b[A", 9},
      {"HH", 9},     {"PPPP", 5},   {"\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B", 0},
      {"\x1b[C", 6}, {"M", 6},      {"\x1b[D", 6},
      {"K", 6},      {"MM", 1},     {"PPPM", 9},
      {"PPPMK", 4},  {"hpkm", 1},  // lower case passes unchanged: no move
      {"x7 ", 1},                  // other keys are ignored
  };
  for (const auto& c : cases) {
    const BinaryRun got = run_menu(std::string(c.keys) + "e");
    EXPECT_EQ(got.exit_status, 0) << c.keys << got.errors;
    EXPECT_EQ(last_bar(got.screen, 10), c.entry) << c.keys;
    EXPECT_TRUE(got.screen.ends_with(LEAVE)) << c.keys;
  }
}

TEST(MainMenuBinary, IbmTwoCodeKeyMovesOneEntry) {
  const BinaryRun got = run_menu(std::string("\0H", 2) + "e");
  EXPECT_EQ(last_bar(got.screen, 10), 0);
}

TEST(MainMenuBinary, LeaveKeysClearShowTheCursorAndResetAttributes) {
  for (const char* key : {"e", "E", "\x1b"}) {
    const BinaryRun got = run_menu(key);
    EXPECT_EQ(got.exit_status, 0) << key << got.errors;
    EXPECT_TRUE(got.screen.ends_with(LEAVE)) << key;
    EXPECT_EQ(got.file("menuptr.usp"), "") << "not written when the program is left";
  }
}

// A choice writes menuptr.usp whenever the file holds anything but the seven
// lines it would get, and leaves it alone when it holds them already: 20,000
// menu keys must not cost 20,000 pairs of fsyncs.
TEST(MainMenuBinary, AChoiceWritesMenuptrWhenItsBytesDiffer) {
  constexpr const char* START = "9\n0\n0\n0\n0\n0\n0\n";
  const struct {
    const char* before;  // "" for no file
    const char* after;
  } cases[] = {
      {"", START},                                         // missing: created
      {"1\n2\n3\n4\n5\n6\n7\n", "1\n2\n3\n4\n5\n6\n7\n"},  // as it would be: kept
      {"1\n2\n3\n", "1\n2\n3\n0\n0\n0\n0\n"},              // three numbers
      {"1\r\n2\r\n3\r\n", "1\n2\n3\n0\n0\n0\n0\n"},        // other white space
      {"1 2 3 4 5 6 7\n", "1\n2\n3\n4\n5\n6\n7\n"},        // on one line
      {"4\nx\n", "4\n0\n0\n0\n0\n0\n0\n"},                 // a non-number
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> files;
    if (*c.before) files["menuptr.usp"] = c.before;
    // Enter chooses entry 1; input then ends inside whatever screen it opens.
    const BinaryRun got = run_menu("\r", {"2"}, files);
    EXPECT_EQ(got.exit_status, 0) << got.errors;
    EXPECT_EQ(got.file("menuptr.usp"), c.after) << c.before;
  }
}

TEST(MainMenuBinary, FullMenuSavesItsCursor) {
  // Down from entry 9 to 10, then Enter: the first line follows the cursor.
  const BinaryRun got = run_menu("P\r", {"--full-menu", "2"});
  EXPECT_EQ(got.file("menuptr.usp"), "10\n0\n0\n0\n0\n0\n0\n");
}

TEST(MainMenuBinary, MissingDataFilesPrintTheirMessagesBeforeTheMenu) {
  BinaryRun got = run_menu("e");
  const size_t messages = got.screen.find("make [VSRINTP.DAT] !!!\nmake [EHT_LMT.DAT] !!!\n");
  ASSERT_NE(messages, std::string::npos);
  EXPECT_LT(messages, got.screen.find(TITLE));

  BinaryOptions options;
  options.input = "e";
  options.args = {"2"};
  options.sample_data = true;
  got = run_binary(options);
  EXPECT_EQ(got.exit_status, 0) << got.errors;
  EXPECT_EQ(got.screen.find("make ["), std::string::npos);
  EXPECT_NE(got.screen.find(TITLE), std::string::npos);
}

}  // namespace
