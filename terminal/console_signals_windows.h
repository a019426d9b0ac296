// SPDX-License-Identifier: GPL-2.0-or-later
// The console's events that end the program on Windows, and the event that
// wakes a console wait when one came. Windows only.
#pragma once

#include <windows.h>

// Signalled (manual reset) once an ending event came; console waits watch it.
HANDLE console_signal_event();
