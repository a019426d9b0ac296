// SPDX-License-Identifier: GPL-2.0-or-later
// The special service menu: DAC CHANGE, KEY MOVE, and the raw command screen
// reached by x or X, which the menu does not list.
#pragma once

// Full-menu entry: runs until e or E.
void special_service_run();
