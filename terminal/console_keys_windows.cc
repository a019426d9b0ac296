// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/console_keys_windows.h"

#include <algorithm>

#include "terminal/key_decoder.h"

namespace {

// The IBM PC's scan codes of the keys a console reports by virtual-key code.
struct VirtualKey {
  WORD key;
  uint8_t scan;
};
constexpr VirtualKey VIRTUAL_KEYS[] = {
    {VK_UP, SCAN_UP},     {VK_DOWN, SCAN_DOWN}, {VK_LEFT, SCAN_LEFT}, {VK_RIGHT, SCAN_RIGHT},
    {VK_HOME, SCAN_HOME}, {VK_END, SCAN_END},   {VK_INSERT, 0x52},    {VK_DELETE, SCAN_DELETE},
    {VK_PRIOR, 0x49},     {VK_NEXT, 0x51},      {VK_F1, SCAN_F1},     {VK_F2, 0x3C},
    {VK_F3, 0x3D},        {VK_F4, 0x3E},        {VK_F5, 0x3F},        {VK_F6, 0x40},
    {VK_F7, 0x41},        {VK_F8, 0x42},        {VK_F9, 0x43},        {VK_F10, 0x44},
    {VK_F11, 0x85},       {VK_F12, 0x86},
};

}  // namespace

std::vector<int> console_key_codes(const KEY_EVENT_RECORD& key) {
  std::vector<int> codes;
  if (!key.bKeyDown) return codes;
  const int repeat = std::max<int>(1, key.wRepeatCount);
  for (const VirtualKey& row : VIRTUAL_KEYS) {
    if (row.key != key.wVirtualKeyCode) continue;
    for (int i = 0; i < repeat; ++i) {
      codes.push_back(0x00);
      codes.push_back(row.scan | CONSOLE_SECOND_CODE);
    }
    return codes;
  }
  const wchar_t c = key.uChar.UnicodeChar;
  // Characters beyond ASCII mean nothing to the screens, which take ASCII.
  if (c == 0 || c >= 0x80) return codes;
  // Delete arrives as 0x7F from some keyboards' Backspace, as from a terminal.
  codes.assign(static_cast<size_t>(repeat), c == 0x7F ? 0x08 : c);
  return codes;
}
