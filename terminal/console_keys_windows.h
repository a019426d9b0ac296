// SPDX-License-Identifier: GPL-2.0-or-later
// A Windows console's key event as the IBM PC's key codes, the same codes
// the key decoder makes of a terminal's bytes: cursor and function keys as
// 0x00 and the scan code, Backspace as 0x08. Windows only.
#pragma once

#include <windows.h>

#include <vector>

// The codes of one key event, in order; empty for a key release and for keys
// that mean nothing to the screens (Shift alone, characters beyond ASCII).
// The scan code after a 0x00 carries CONSOLE_SECOND_CODE.
inline constexpr int CONSOLE_SECOND_CODE = 0x100;
std::vector<int> console_key_codes(const KEY_EVENT_RECORD& key);
