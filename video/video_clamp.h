// SPDX-License-Identifier: GPL-2.0-or-later
// What VIDEO MENU1 and VIDEO MENU2 do alike: writing a table's values to
// their DACs, the edit of an entry with its clamped DAC write, and putting
// the ABL and sub-contrast DACs back to the colour temperature the monitor
// shows. Their outer loops differ and stay in their own files.
#pragma once

#include <cstdint>
#include <span>

#include "console/menu.h"
#include "link/eeprom.h"
#include "shell/edit_state.h"

// Writes the values of entries first to first + count - 1 to their DACs.
void video_write_dacs(std::span<const ParamRow> rows, const int16_t* values, int first, int count);

// The value after one edit key: cursor keys step 1, I/i and D/d step 16,
// unless at_max (upwards) or at_min (downwards) is set; other keys keep it.
int16_t video_edit_step(int16_t value, int key);
// Clamps entry's value into 0..(2^width - 1), sets at_max/at_min from it and
// writes it to the entry's DAC (also when unchanged).
void video_clamp_write(std::span<const ParamRow> rows, int16_t* values, int entry);
// The edit of one chosen entry: each key steps, clamps, writes and redraws it
// until a Return, except the very first Return after the menu opened, which
// is an edit key too. edited is set at the first key and stays set.
void video_edit_entry(MenuRecord& menu, std::span<const ParamRow> rows, int entry, bool& edited);

// Bits 6-4 of status byte 0: 0 to 3 the stored colour temperatures, 4 USER,
// 5 to 7 name none.
int16_t monitor_colour_temp();
// The colour group whose stored values stand for colour temperature c: its
// own for 0 to 3, the reference (0) for USER and for the unnamed values.
int16_t colour_group_of(int16_t colour_temp);
// Sets DACs 0x1B, 0x13, 0x15, 0x14 to the stored values of the monitor's
// current colour temperature; gives the EEPROM reads the link gave up on.
[[nodiscard]] EepromFailures video_restore_dacs();
