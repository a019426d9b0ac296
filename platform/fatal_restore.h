// SPDX-License-Identifier: GPL-2.0-or-later
// What must be put back however the program ends, a fault signal included:
// the terminal's modes, a serial device's settings and its exclusive mark.
// Each holder adds its restore once; the handlers of the signals that end the
// program at once, the terminate handler and the exit run them all before
// the end takes its course.
#pragma once

using FatalRestore = void (*)();

// Adds fn, once (a second add of the same fn does nothing). fn must be safe
// in a signal handler and may run more than once.
void fatal_restore_add(FatalRestore fn);
// Runs every restore added. Safe in a signal handler.
void fatal_restore_run();

// Run by the handler of a signal that ends the program through its normal
// end, as soon as it arrives: what must not block that end (a write to a
// stalled terminal) is made so. Same rules as above.
void ending_hook_add(FatalRestore fn);
void ending_hooks_run();
