// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/menu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "terminal/console.h"
#include "tests/support/script_console.h"

namespace {

// Checks the menu's layout rule directly, and its drawing and key handling through a scripted
// console. Keys are fed before the call that reads them; afterwards the returned key, the stored
// cursor and the exact escape sequences written are compared. at and text_of spell out the cursor
// moves and padded texts expected in that output. make_menu fills all 40 slots whatever the count,
// so an item drawn from beyond the count would appear as a readable text.
MenuRecord make_menu(int16_t count, int16_t cursor) {
  MenuRecord menu{};
  menu.count = count;
  menu.cursor = cursor;
  std::snprintf(menu.title, sizeof menu.title, "<< TEST MENU >>");
  for (int i = 0; i < MENU_MAX_ITEMS; ++i) {
    std::snprintf(menu.items[i], sizeof menu.items[i], "item %02d", i);
  }
  return menu;
}

// The escape sequence takes the row before the column, the reverse of the arguments: at(41, 3)
// gives "3;41" between the bracket and the H.
std::string at(int column, int row) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Resizing both pads and cuts, so the result has 25 characters, the width of the item field
// menu.cc writes.
std::string text_of(const MenuRecord& menu, int index) {
  std::string text = menu.items[index];
  text.resize(25, ' ');
  return text;
}

// Puts a scripted console in place for each test and fixes the highlight style to blink, so that
// expected sequences do not depend on which test ran before.
class MenuTest : public ::testing::Test {
 protected:
  MenuTest() {
    screen_highlight_use(Highlight::blink);
    console_install(&console_);
  }
  // This body runs before the member console_ is destroyed, so the installed pointer is withdrawn
  // while its target still exists. The style is set back because a test may have changed it.
  ~MenuTest() override {
    console_install(nullptr);
    screen_highlight_use(Highlight::blink);
  }

  // Runs menu_select on the script; the key it returned.
  int select(MenuRecord& menu, const std::string& keys) {
    console_.feed(keys);
    const int key = menu_select(menu);
    // Catches a selection that ends too early: the key returned could still look right while the
    // rest of the script was never read.
    EXPECT_EQ(console_.unread(), 0u) << "keys left after the selection ended";
    return key;
  }

  // Takes what was written so far, so a call whose result is dropped clears the output before the
  // next step is checked.
  std::string output() { return console_.take_output(); }

  ScriptConsole console_;
};

TEST(MenuLayout, ItemsFillTheFirstColumnWithTheLargerHalf) {
  struct Case {
    int16_t count, index, column, row;
  };
  // Covers odd and even counts, a single item and a full record. For 16 items the first column
  // holds 8, so item 15 stands at row 3 + 15 - 8 = 10; for 40 items both columns end at row 22.
  const Case cases[] = {
      {9, 0, 1, 3},    {9, 4, 1, 7},    {9, 5, 41, 3},    {9, 8, 41, 6},  {2, 0, 1, 3},
      {2, 1, 41, 3},   {1, 0, 1, 3},    {16, 7, 1, 10},   {16, 8, 41, 3}, {16, 15, 41, 10},
      {40, 19, 1, 22}, {40, 20, 41, 3}, {40, 39, 41, 22}, {10, 1, 1, 4},  {10, 9, 41, 7},
  };
  for (const auto& c : cases) {
    const MenuRecord menu = make_menu(c.count, 0);
    const MenuPosition position = menu_item_position(menu, c.index);
    EXPECT_EQ(position.column, c.column) << c.count << " items, item " << c.index;
    EXPECT_EQ(position.row, c.row) << c.count << " items, item " << c.index;
  }
}

TEST_F(MenuTest, CursorKeysMoveAsTheLayoutSays) {
  struct Case {
    int16_t count, start;
    // A std::string, because some scripts contain a NUL byte; those are built with an explicit
    // length, as a plain literal would end at the NUL.
    std::string keys;  // before the ESC that ends the selection
    int16_t end;
  };
  // The single control bytes that read_key turns into the four cursor keys.
  const std::string up = "\x0b", down = "\x0a", left = "\x08", right = "\x0c";
  const Case cases[] = {
      // Nine items: 0..4 in the first column, 5..8 in the second.
      {9, 4, down, 5},
      {9, 8, down, 0},
      {9, 5, up, 4},
      {9, 0, up, 8},
      {9, 4, right, 4},  // nothing in row 7 of the second column
      {9, 4, left, 4},
      {9, 3, right, 8},
      {9, 8, left, 3},
      {9, 6, right, 1},
      {9, 0, down + down + down + down + down + down, 6},
      // Two items: every key alternates.
      {2, 0, up, 1},
      {2, 1, up, 0},
      {2, 0, down, 1},
      {2, 1, down, 0},
      {2, 0, left, 1},
      {2, 1, left, 0},
      {2, 0, right, 1},
      {2, 1, right, 0},
      // One item: nowhere to go.
      {1, 0, up + down + left + right, 0},
      // Both PC types' codes and a terminal's sequences.
      {9, 3, std::string("\x00H", 2), 2},  // IBM prefix then scan code: one item up
      {9, 3, "\xe0P", 4},
      {9, 1, "K", 6},
      {9, 6, "M", 1},
      {9, 2, "P", 3},
      {9, 2, "\x7f", 7},  // Backspace switches column
      {9, 3, "\x1b[A", 2},
      {9, 3, "\x1b[B", 4},
      {9, 3, "\x1bOC", 8},
      {16, 1, "\x1b[D", 9},
      // Keys that mean nothing are ignored.
      {9, 3, std::string("\x00", 1) + "hpkmxz09 \x05\x7e", 3},
  };
  for (const auto& c : cases) {
    MenuRecord menu = make_menu(c.count, c.start);
    // Cursor keys never end a selection, so the added Escape does, and it also stores the bar's
    // place in menu.cursor for the check below.
    EXPECT_EQ(select(menu, c.keys + "\x1b"), 0x1B);
    // The message gives the script's length rather than its text, which is largely control bytes.
    EXPECT_EQ(menu.cursor, c.end) << c.count << " items from " << c.start << ", " << c.keys.size()
                                  << " key bytes";
    output();
  }
}

TEST_F(MenuTest, LetterKeysMoveToTheirItemOnlyWhenItExists) {
  struct Case {
    int16_t count, start;
    std::string keys;
    int returned;
    int16_t cursor;
    int highlighted;  // the item left in the highlight attribute, -1 for none
  };
  // The counts 11 and 10 for 'A', and 15 and 14 for 'E', stand on either side of the limit: item
  // 10 exists from 11 items on. Scripts such as "\x0a" "a" are split because a hex escape takes in
  // every hex digit after it, so "\x0aa" would be one character.
  const Case cases[] = {
      {16, 0, "E", 'E', 14, 14},
      {16, 3, "e", 'e', 14, 14},
      {16, 2,
       "\x0a\x0a"
       "q",
       'q', 2, -1},  // the moves are dropped
      {16, 2, "Q", 'Q', 2, -1},
      {16, 5, "a", 'a', 10, 10},
      {16, 5, "w", 'w', 5, -1},
      {11, 0, "A", 'A', 10, 10},
      {10, 0, "A", 'A', 0, -1},
      {15, 0, "E", 'E', 14, 14},
      {14, 0, "E", 'E', 0, -1},
      {29, 0, "q", 'q', 26, 26},
      {33, 0, "W", 'W', 32, 32},
      {40, 0, "w", 'w', 32, 32},
      {9, 4,
       "\x0a"
       "a",
       'a', 4, -1},
      {9, 4,
       "\x0a"
       "e",
       'e', 4, -1},
      {9, 4,
       "\x0a"
       "q",
       'q', 4, -1},
      {9, 4,
       "\x0a"
       "w",
       'w', 4, -1},
  };
  for (const auto& c : cases) {
    MenuRecord menu = make_menu(c.count, c.start);
    output();
    EXPECT_EQ(select(menu, c.keys), c.returned) << c.count << " items, " << c.keys;
    EXPECT_EQ(menu.cursor, c.cursor) << c.count << " items, " << c.keys;
    const std::string screen = output();
    if (c.highlighted >= 0) {
      const MenuPosition p = menu_item_position(menu, static_cast<int16_t>(c.highlighted));
      // The highlight goes on before the cursor move, and the reset is the last thing written.
      // Comparing the end of the output shows that nothing was drawn after the marked item.
      const std::string tail =
          "\x1b[5m" + at(p.column, p.row) + text_of(menu, c.highlighted) + "\x1b[0m";
      ASSERT_GE(screen.size(), tail.size());
      EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail)
          << c.count << " items, " << c.keys;
    } else {
      // With no item to move to, menu_select returns before switching the highlight on, so the
      // blink sequence must not occur anywhere.
      EXPECT_EQ(screen.find("\x1b[5m"), std::string::npos) << c.count << " items, " << c.keys;
    }
  }
}

TEST_F(MenuTest, OneMoveRedrawsTwoItemsAndNothingElse) {
  MenuRecord menu = make_menu(9, 0);
  select(menu, "\x0a\x1b");
  // One bar is a move to the item, reverse video, the padded text, a reset and a move back to the
  // start. The plain text that follows in the expected output then wipes it once a key has been
  // read.
  const std::string bar0 = at(1, 3) + "\x1b[7m" + text_of(menu, 0) + "\x1b[0m" + at(1, 3);
  const std::string bar1 = at(1, 4) + "\x1b[7m" + text_of(menu, 1) + "\x1b[0m" + at(1, 4);
  // The whole output is compared, not a part of it, so redrawing a third item or the title would
  // fail here.
  EXPECT_EQ(output(), "\x1b[>5h" + bar0 + text_of(menu, 0) + bar1 + text_of(menu, 1));
  EXPECT_EQ(menu.cursor, 1);
}

TEST_F(MenuTest, CarriageReturnLeavesTheChoiceHighlighted) {
  const std::pair<Highlight, const char*> cases[] = {{Highlight::underline, "\x1b[4m"},
                                                     {Highlight::blink, "\x1b[5m"}};
  for (const auto& [style, highlight] : cases) {
    screen_highlight_use(style);
    MenuRecord menu = make_menu(9, 5);
    // Up from item 5, the top of the second column, leads to item 4 at the foot of the first,
    // hence row 7 in the expected tail.
    EXPECT_EQ(select(menu, "\x0b\r"), 0x0D);
    EXPECT_EQ(menu.cursor, 4);
    const std::string tail = std::string(highlight) + at(1, 7) + text_of(menu, 4) + "\x1b[0m";
    const std::string screen = output();
    EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail);
  }
}

TEST_F(MenuTest, EscapeStoresTheCursorWithoutHighlight) {
  MenuRecord menu = make_menu(9, 2);
  output();
  EXPECT_EQ(select(menu, "\x0c\x1b"), 0x1B);  // from item 2 across to item 7
  EXPECT_EQ(menu.cursor, 7);
  menu = make_menu(9, 2);
  EXPECT_EQ(select(menu, "\x0a\x0a\x0a\x1b"), 0x1B);
  EXPECT_EQ(menu.cursor, 5);
  // Nothing was taken between the two selections, so this holds the output of both, and the
  // searches below cover each Escape.
  const std::string screen = output();
  EXPECT_EQ(screen.find("\x1b[5m"), std::string::npos);
  EXPECT_EQ(screen.find("\x1b[4m"), std::string::npos);
  // The last thing written is item 5's text over its bar, in normal attributes.
  const std::string tail = "\x1b[0m" + at(41, 3) + text_of(menu, 5);
  EXPECT_EQ(screen.substr(screen.size() - tail.size()), tail);
}

TEST_F(MenuTest, CursorOutsideTheListIsClampedOnEntry) {
  struct Case {
    int16_t count, cursor, clamped;
  };
  // Each clamped value is 0 or count - 1. A cursor equal to the count is the nearest one that is
  // out of range: 9 of 9 items becomes 8.
  const Case cases[] = {{9, 50, 8}, {9, 9, 8},    {9, -3, 0},
                        {1, 7, 0},  {40, 40, 39}, {16, 32767, 15}};
  for (const auto& c : cases) {
    MenuRecord menu = make_menu(c.count, c.cursor);
    output();
    EXPECT_EQ(select(menu, "\x1b"), 0x1B);
    EXPECT_EQ(menu.cursor, c.clamped);
    const MenuPosition p = menu_item_position(menu, c.clamped);
    // The lengths are 5 bytes for the cursor-hiding sequence, then the move, then 4 for reverse
    // video. The bar must therefore be drawn first at the clamped item.
    EXPECT_EQ(output().substr(0, 5 + at(p.column, p.row).size() + 4),
              "\x1b[>5h" + at(p.column, p.row) + "\x1b[7m");
  }
}

TEST_F(MenuTest, ShowDrawsTitleItemsAndValues) {
  MenuRecord menu = make_menu(9, 0);
  menu.values[0] = 255;
  menu.values[1] = -1;
  menu.values[2] = 0x1234;
  menu.values[5] = 0x3ff;
  console_.feed("\x1b");
  EXPECT_EQ(menu_show(menu, 1), 0x1B);
  const std::string screen = output();
  std::string title = menu.title;
  title.resize(79, ' ');
  // 5 bytes hide the cursor, 6 move to column 1, row 1, and 79 are the padded title.
  EXPECT_EQ(screen.substr(0, 5 + 6 + 79), "\x1b[>5h" + at(1, 1) + title);
  // The value stands 29 columns right of its item: columns 30..33 or 70..73,
  // right after the 25-character text field's own position is left.
  EXPECT_NE(screen.find(at(1, 3) + text_of(menu, 0) + at(30, 3) + "  ff"), std::string::npos);
  // Item 1 holds -1, shown as its 16-bit pattern.
  EXPECT_NE(screen.find(at(30, 4) + "ffff"), std::string::npos);
  EXPECT_NE(screen.find(at(30, 5) + "1234"), std::string::npos);
  EXPECT_NE(screen.find(at(41, 3) + text_of(menu, 5) + at(70, 3) + " 3ff"), std::string::npos);
  // Item 8, the last of the second column, was left at zero; a zero is printed as a digit and not
  // left blank.
  EXPECT_NE(screen.find(at(70, 6) + "   0"), std::string::npos);
  EXPECT_EQ(screen.find(at(1, 2)), std::string::npos);  // row 2 is not written
}

TEST_F(MenuTest, ShowWithoutValuesWritesNoValueColumn) {
  MenuRecord menu = make_menu(9, 0);
  console_.feed("\x1b");
  menu_show(menu, 0);
  const std::string screen = output();
  // Items 0 and 5 head the two columns, so their value fields would be at columns 30 and 70 of row
  // 3.
  EXPECT_EQ(screen.find(at(30, 3)), std::string::npos);
  EXPECT_EQ(screen.find(at(70, 3)), std::string::npos);
  std::string expected = "\x1b[>5h" + at(1, 1) + std::string(menu.title) +
                         std::string(79 - std::strlen(menu.title), ' ');
  for (int16_t i = 0; i < 9; ++i) {
    const MenuPosition p = menu_item_position(menu, i);
    expected += at(p.column, p.row) + text_of(menu, i);
  }
  // Only the start is compared, because menu_select goes on to draw its bar after the items.
  EXPECT_EQ(screen.substr(0, expected.size()), expected);
}

TEST_F(MenuTest, RedrawItemWritesTextAndValueInTheAttributesInForce) {
  MenuRecord menu = make_menu(9, 6);
  menu.values[6] = 0x7f;
  menu_redraw_item(menu);
  // Item 6 is the second of its column: row 3 + 6 - 5 = 4. The expected text has no attribute
  // sequence, so the caller's setting stays in force.
  EXPECT_EQ(output(), "\x1b[>5h" + at(41, 4) + text_of(menu, 6) + at(70, 4) + "  7f");
}

TEST_F(MenuTest, LongItemTextsAreCutToTheField) {
  MenuRecord menu = make_menu(2, 0);
  // 39 characters and the NUL fill the 40-byte slot, well over the 25-column field.
  std::snprintf(menu.items[0], sizeof menu.items[0], "%s", std::string(39, 'z').c_str());
  select(menu, "\x1b");
  // The reset directly after the 25th z shows the cut; a longer text would put another z there.
  EXPECT_NE(output().find("\x1b[7m" + std::string(25, 'z') + "\x1b[0m"), std::string::npos);
}

}  // namespace
