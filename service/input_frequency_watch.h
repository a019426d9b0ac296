// SPDX-License-Identifier: GPL-2.0-or-later
// The input frequency watch: samples the fH and fV counts over and over and
// tallies each value by its distance from the first reading, one screen row each.
#pragma once

// Counts up to this far from the reference get a row of their own.
inline constexpr int COUNT_WINDOW = 11;

// Full-menu entry: runs until a key other than g or G.
void input_frequency_watch();
