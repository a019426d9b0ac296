// The information page: input frequencies and sync, the adjustment DACs and
// the decoded monitor status, read afresh for every page.
#pragma once

#include "link/input_counts.h"

// Main-menu entry: pages until a line other than Enter alone.
void information_loop();
// Reads the monitor and prints one page.
void information_show();
