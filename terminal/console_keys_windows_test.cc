// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/console_keys_windows.h"

#include <gtest/gtest.h>

#include "terminal/key_decoder.h"

namespace {

// Builds key events by hand and checks, in one table, the codes console_key_codes makes of each.
// The helper zeroes the record and fills just the four fields that function reads, as a single
// press unless the row says otherwise.
KEY_EVENT_RECORD key(WORD virtual_key, wchar_t c, WORD repeat = 1, BOOL down = TRUE) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = down;
  record.wRepeatCount = repeat;
  record.wVirtualKeyCode = virtual_key;
  record.uChar.UnicodeChar = c;
  return record;
}

// Sets bit 8, so F12's second code is expected as 0x186 and cannot equal a character, which stays
// below 0x80.
constexpr int S = CONSOLE_SECOND_CODE;

struct KeyCase {
  const char* name;
  KEY_EVENT_RECORD event;
  std::vector<int> codes;
};

// Delete carries the character 0x7F too, yet gives its scan code because virtual keys are looked
// up first; VK_BACK has no row there, so its 0x7F becomes 0x08.
TEST(ConsoleKeys, EventsGiveTheKeyDecodersCodes) {
  const KeyCase cases[] = {
      {"up", key(VK_UP, 0), {0, SCAN_UP | S}},
      {"down", key(VK_DOWN, 0), {0, SCAN_DOWN | S}},
      {"left", key(VK_LEFT, 0), {0, SCAN_LEFT | S}},
      {"right", key(VK_RIGHT, 0), {0, SCAN_RIGHT | S}},
      {"F1", key(VK_F1, 0), {0, SCAN_F1 | S}},
      {"F12", key(VK_F12, 0), {0, 0x86 | S}},
      {"delete", key(VK_DELETE, 0x7F), {0, SCAN_DELETE | S}},
      {"page down", key(VK_NEXT, 0), {0, 0x51 | S}},
      {"a letter", key('E', L'e'), {'e'}},
      {"Enter", key(VK_RETURN, L'\r'), {'\r'}},
      {"Backspace", key(VK_BACK, L'\b'), {0x08}},
      {"Backspace as DEL", key(VK_BACK, 0x7F), {0x08}},
      {"Ctrl-L", key('L', 0x0C), {0x0C}},
      {"Esc", key(VK_ESCAPE, 0x1B), {0x1B}},
      {"a key held", key(VK_DOWN, 0, 3), {0, SCAN_DOWN | S, 0, SCAN_DOWN | S, 0, SCAN_DOWN | S}},
      {"a letter held", key('X', L'x', 2), {'x', 'x'}},
      {"a release", key('E', L'e', 1, FALSE), {}},
      {"Shift alone", key(VK_SHIFT, 0), {}},
      {"beyond ASCII", key(0, L'\u00e9'), {}},
  };
  for (const KeyCase& c : cases) {
    // A mismatch does not stop the loop; the name tells which row failed.
    EXPECT_EQ(console_key_codes(c.event), c.codes) << c.name;
  }
}

}  // namespace
