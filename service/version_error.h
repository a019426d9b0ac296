// SPDX-License-Identifier: GPL-2.0-or-later
// The monitor's identification word: its version number and the error flags
// it reports, one line per flag set.
#pragma once

// Main-menu entry: shows the word and waits for a key.
void version_error_show();
